#pragma once

#include "MediaItem.h"
#include "MiniBrowser.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

// The audition player and the play list's player, on GStreamer's playbin.
// It holds a list of media items and plays them in order, the next one
// joined to the end of the last without a gap; the audition (URL) plays one
// file or http address outside that list. Every member runs on the thread
// that made the player, whose event loop carries the bus messages.
class Player : public QObject {
    Q_OBJECT
public:
    // Numbered as the states callers compare with: 3 is playing.
    enum class State : int {
        Undefined = 0,
        Stopped = 1,
        Paused = 2,
        Playing = 3,
        Transitioning = 9,
    };

    // audioSink: a GStreamer description of the sink ("fakesink sync=false"
    // in tests); empty for the desktop's own output.
    explicit Player(const QString& audioSink = {}, QObject* parent = nullptr);
    ~Player() override;

    // False when GStreamer or its playbin is missing: nothing plays, and
    // every control does nothing.
    bool IsReady() const { return m_playbin != nullptr; }
    // Why the player is not ready, or why the last play failed.
    QString LastError() const { return m_lastError; }

    // An http or https address, which the player streams.
    static bool IsWebAddress(const QString& location);

    // The http proxy for addresses the player streams.
    void SetProxy(const MiniBrowser::Proxy& proxy);

    // Plays a file path or an http(s) address at once, outside the list;
    // title: what the strip shows, the address's file name when empty.
    void SetURL(const QString& url, const QString& title = {});
    QString URL() const { return m_url; }
    State PlayState() const { return m_state; }

    void Play();
    void Pause();
    // Pauses what was last asked to play, else plays: the request decides,
    // since the state follows it only once the pipeline gets there.
    void TogglePlayPause();
    // Whether playing was last asked for, so that a toggle now pauses;
    // what the play buttons show.
    bool PlayRequested() const { return m_target == State::Playing; }
    void Stop();
    void PlayItem(int index);

    bool Loop() const { return m_bLoop; }
    void SetLoop(bool loop);

    // Index of the list item now playing, -1 for none (or the audition).
    int CurrentIndex() const { return m_current; }
    // Title of what plays now: the item's tag title, else its file name.
    QString CurrentTitle() const;

    int Count() const { return int(m_items.size()); }
    const MediaItem& Item(int index) const { return m_items[size_t(index)].media; }
    void InsertItem(int index, const MediaItem& media);
    void RemoveItem(int index);
    void Clear();
    // Plays the list from its first playable item.
    void PlayList();
    // Puts the items in a new order: order[i] is the old index of new item i.
    void Reorder(const std::vector<int>& order);

    // Milliseconds; -1 when unknown.
    qint64 Position() const;
    qint64 Duration() const;
    bool Seek(qint64 milliseconds);
    // 0 to 100, on the cubic scale of a volume control.
    int Volume() const;
    void SetVolume(int volume);
    bool IsMuted() const;
    void SetMuted(bool muted);

signals:
    // The state or the request changed.
    void PlayStateChange();
    void CurrentItemChange();
    // A file or address could not be played (file: its name); LastError
    // says why. The list goes on with its next item.
    void playFailed(const QString& file);
    // The desktop's output found no sound device and plays into silence.
    void audioOutputMissing();

private:
    static int OnBusMessage(GstBus* bus, GstMessage* message, void* self);
    static void OnAboutToFinish(GstElement* playbin, void* self);
    static void OnSourceSetup(GstElement* playbin, GstElement* source, void* self);
    void HandleMessage(GstMessage* message);
    void OnStateChanged(GstMessage* message);
    void OnStreamStart();
    void OnEndOfStream();
    void OnError(GstMessage* message);

    // A list item with a key of its own, so the item handed to the streaming
    // thread is found again whatever the list did meanwhile.
    struct Entry {
        MediaItem media;
        quint64 key;
    };

    // Plays location from its start; false, the failure told, when it
    // cannot even begin.
    bool Start(const QString& location);
    // Plays the item at index, or when it cannot begin the next ones, until
    // one begins or every playable item has failed in a row.
    void StartFrom(int index);
    // Stops the pipeline and drops what the stopped stream left on the bus.
    void Halt();
    void Report(const QString& location, const QString& reason);
    // After a failure at index (-1: the audition) goes on with the list.
    void SkipFailed(int index);
    int IndexOf(quint64 key) const;
    int PlayableCount() const;
    bool OutputIsSilent() const;
    static QString LocalProblem(const QString& location);
    void SetState(State state);
    void SetTarget(State target);
    void SetCurrent(int index);
    // The next playable index after `from`, wrapping when looping; -1 for none.
    int NextPlayable(int from) const;
    void ArmNext();
    static bool IsPlayable(const MediaItem& media);
    static QString UriFor(const QString& location);

    GstElement* m_playbin = nullptr;
    // The desktop's output, null when a sink was given.
    GstElement* m_autoSink = nullptr;
    bool m_bOutputChecked = false;
    // Failures in a row while going down the list: when every playable item
    // failed the list stops instead of going round.
    int m_failures = 0;
    unsigned m_busWatch = 0;
    QString m_lastError;
    QString m_url;
    QString m_urlTitle;
    std::vector<Entry> m_items;
    quint64 m_lastKey = 0;
    int m_current = -1;
    bool m_bLoop = false;
    // What the pipeline reports, and what was last asked of it.
    State m_state = State::Undefined;
    State m_target = State::Stopped;
    // The path of the queued item, kept when it leaves the list before it
    // starts.
    QString m_leftQueuedPath;

    // Read by the streaming thread when the current item is about to end.
    mutable QMutex m_nextLock;
    QByteArray m_nextUri;
    QString m_nextPath;
    // Keys of the item m_nextUri names and of the one handed to playbin
    // when the last ended; 0 for none.
    quint64 m_armed = 0;
    quint64 m_queued = 0;
    // The next item the streaming thread would not hand over; the list goes
    // on past it once the current one ends.
    struct Refusal {
        quint64 key = 0;
        QString path;
        QString reason;
    };
    Refusal m_refused;
    QByteArray m_proxyUri;
    QByteArray m_proxyUser;
    QByteArray m_proxyPassword;
    // Set by the streaming thread when it queued the next item.
    bool m_bAdvanced = false;
};
