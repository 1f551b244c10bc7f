#pragma once

#include "MiniBrowser.h"

#include <QObject>

#include <memory>

class CLibraryList;
class CMusicListCtrl;
class Player;
class PlayListController;
class QLineEdit;
class QPushButton;

// The audition and the play list's commands of the main window: button
// 1013 and command 32771, buttons 1036 to 1039, double clicks on lists 1033
// and 1034, the library list's "播放", menu 161 and the play list's column
// clicks. It owns the player, and keeps button 1039 and the play list's
// selection in step with it.
class PlayerCommands : public QObject {
    Q_OBJECT
public:
    struct Views {
        CMusicListCtrl* results = nullptr;   // 1011
        CMusicListCtrl* downloads = nullptr; // 1012
        CLibraryList* library = nullptr;     // 1033
        CLibraryList* playList = nullptr;    // 1034
        QPushButton* playPause = nullptr;    // 1039
        QLineEdit* statusLine = nullptr;
    };

    // audioSink: as Player takes it.
    PlayerCommands(const Views& views, const QString& audioSink, QWidget* parent);
    ~PlayerCommands() override;

    static bool Handles(int id);
    void Run(int id);

    Player& MediaPlayer() { return *m_player; }
    void SetProxy(const MiniBrowser::Proxy& proxy);

    // The selected result's link, else the selected download's file or link.
    void Audition();
    // Plays a file or link at once, outside the play list.
    void AuditionAddress(const QString& address, const QString& title = {});
    void AddLibraryRows(const QList<int>& rows);
    void OpenFiles();

private:
    struct AuditionSource {
        QString address;
        QString title;
    };
    AuditionSource ChooseAudition() const;
    void OnPlayListCommand(int id);
    void OnPlayStateChange();
    void OnCurrentItemChange();
    void OnPlayFailed(const QString& file);
    void SortPlayList(int column);

    Views m_views;
    QWidget* m_parent;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<PlayListController> m_playList;
};
