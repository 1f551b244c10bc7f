#pragma once

#include <QBasicTimer>
#include <QWidget>

class Player;
class QLabel;
class QSlider;
class QToolButton;

// The player's face along the bottom of the main window: play/pause and
// stop, a seek slider that follows the position, elapsed and total time,
// volume and mute, and the title that plays.
class CPlayerStrip : public QWidget {
    Q_OBJECT
public:
    explicit CPlayerStrip(Player& player, QWidget* parent = nullptr);

    // "m:ss", or "h:mm:ss" from an hour on; "--:--" when unknown.
    static QString TimeText(qint64 milliseconds);

    // Reads position and duration from the player; the timer calls it.
    void Refresh();

protected:
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* AddButton(const char* name, const QString& tip);
    void OnPlayStateChange();
    void OnSeek();
    void OnMute();
    // Long titles are cut to the room there is; the tip shows them whole.
    void SetTitle(const QString& title);
    void ElideTitle();

    Player& m_player;
    QToolButton* m_playPause;
    QToolButton* m_stop;
    QToolButton* m_mute;
    QSlider* m_seek;
    QSlider* m_volume;
    QLabel* m_title;
    QLabel* m_time;
    QString m_fullTitle;
    QBasicTimer m_timer;
};
