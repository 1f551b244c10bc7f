/*
 * Drives a GStreamer playbin for a list of MediaItem entries and for a single audition address.
 * Start halts the pipeline, checks that a local path is a regular file, sets the uri and asks for
 * PLAYING. Failures go through Report and SkipFailed on to the next playable item. Gapless advance
 * has three steps. ArmNext prepares the next uri and key under m_nextLock on the owner thread.
 * OnAboutToFinish hands that uri to playbin on a streaming thread. OnStreamStart moves m_current
 * once the bus reports that the new stream began.
 */
#include "Player.h"

#include "LocalPath.h"

#include <gst/gst.h>

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {
// playbin's flags: audio only, with its own volume element.
constexpr int kPlayAudio = 1 << 1;
// Set together with kPlayAudio as playbin's whole flags value in the constructor, so every other
// flag bit is cleared.
constexpr int kPlaySoftVolume = 1 << 4;

QString ErrorText(GError* error) {
    return error ? QString::fromUtf8(error->message) : QString();
}

// A None type yields nullptr, which SetProxy treats as no proxy. Both HTTP versions share the
// "http" scheme.
const char* ProxyScheme(ProxyType type) {
    switch (type) {
    case ProxyType::Socks4:
        return "socks4";
    case ProxyType::Socks4A:
        return "socks4a";
    case ProxyType::Socks5:
        return "socks5";
    case ProxyType::Http10:
    case ProxyType::Http11:
        return "http";
    case ProxyType::None:
        break;
    }
    return nullptr;
}

// Looks the property up on the element's class, so OnSourceSetup sets proxy properties only on
// sources that declare them.
bool HasProperty(GstElement* element, const char* name) {
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// True when the child's factory name starts with "fake". A child without a factory counts as not
// silent.
bool IsSilentSink(const GValue* value) {
    GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(value)));
    return factory &&
           g_str_has_prefix(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fake");
}
} // namespace

// Every early return leaves m_playbin null, so IsReady is false and m_lastError says why. The
// playbin is stored only after its sink, flags, signals and bus watch are in place.
Player::Player(const QString& audioSink, QObject* parent) : QObject(parent) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        m_lastError = ErrorText(error);
        g_clear_error(&error);
        return;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        m_lastError = QStringLiteral("GStreamer playbin is missing");
        return;
    }
    if (!audioSink.isEmpty()) {
        GstElement* sink =
            gst_parse_bin_from_description(audioSink.toUtf8().constData(), TRUE, &error);
        // A missing element may leave a partial bin beside the error.
        if (!sink || error) {
            m_lastError = error ? ErrorText(error) : QStringLiteral("no audio sink");
            g_clear_error(&error);
            // The bin is sunk before the unref so that unref frees a partial bin that is still
            // floating.
            if (sink)
                gst_object_unref(gst_object_ref_sink(sink));
            gst_object_unref(playbin);
            return;
        }
        g_object_set(playbin, "audio-sink", sink, nullptr);
    } else if ((m_autoSink = gst_element_factory_make("autoaudiosink", nullptr))) {
        // Named here so the device it settles on can be looked at.
        g_object_set(playbin, "audio-sink", m_autoSink, nullptr);
    }
    g_object_set(playbin, "flags", kPlayAudio | kPlaySoftVolume, nullptr);
    // Both handlers run on GStreamer's streaming threads and receive this player as their user
    // data.
    g_signal_connect(playbin, "about-to-finish", G_CALLBACK(OnAboutToFinish), this);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(OnSourceSetup), this);
    GstBus* bus = gst_element_get_bus(playbin);
    // The watch id is kept for the destructor. OnBusMessage always returns TRUE, so the watch
    // stays installed until it is removed there.
    m_busWatch = gst_bus_add_watch(bus, OnBusMessage, this);
    gst_object_unref(bus);
    m_playbin = playbin;
}

Player::~Player() {
    if (!m_playbin)
        return;
    // Joins the streaming threads, so no callback reaches a dead player.
    gst_element_set_state(m_playbin, GST_STATE_NULL);
    // Removed only after the pipeline has stopped, so HandleMessage gets no further message for
    // this player.
    g_source_remove(m_busWatch);
    gst_object_unref(m_playbin);
}

// Holds m_nextLock because OnSourceSetup reads the proxy fields on a streaming thread.
void Player::SetProxy(const MiniBrowser::Proxy& proxy) {
    const char* scheme = ProxyScheme(proxy.type);
    QMutexLocker lock(&m_nextLock);
    // Only the URI is cleared here. OnSourceSetup skips every proxy setting when it is empty, so a
    // stale user and password are never applied.
    if (!scheme || proxy.host.isEmpty()) {
        m_proxyUri.clear();
        return;
    }
    // HTTP proxies take the login from the source's properties; SOCKS
    // proxies are GLib's, which read it from the address.
    const bool http = proxy.type == ProxyType::Http10 || proxy.type == ProxyType::Http11;
    QByteArray login;
    if (!http && !proxy.user.isEmpty())
        login = proxy.user.toUtf8().toPercentEncoding() + ':' +
                proxy.password.toUtf8().toPercentEncoding() + '@';
    m_proxyUri = QByteArray(scheme) + "://" + login + proxy.host.toUtf8() + ':' +
                 QByteArray::number(proxy.port);
    m_proxyUser = http ? proxy.user.toUtf8() : QByteArray();
    m_proxyPassword = http ? proxy.password.toUtf8() : QByteArray();
}

bool Player::IsWebAddress(const QString& location) {
    return location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Only regular files are opened: a FIFO or a device would block or never
// end, a directory has nothing to play.
QString Player::LocalProblem(const QString& location) {
    if (IsWebAddress(location))
        return {};
    QString path = location;
    if (location.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path = QUrl(location).toLocalFile();
    else if (!location.startsWith(QLatin1Char('/')) && location.contains(QLatin1String("://")))
        return QStringLiteral("only files and http or https addresses are played");
    if (LocalPath::isSpecialFile(path))
        return QStringLiteral("not a regular file");
    return {};
}

// Addresses that already carry one of these three schemes pass through unchanged. Anything else is
// taken as a local path, turned into raw bytes by LocalPath and then into a file URI by GStreamer.
QString Player::UriFor(const QString& location) {
    static const QStringList kSchemes = {"http://", "https://", "file://"};
    for (const QString& scheme : kSchemes)
        if (location.startsWith(scheme, Qt::CaseInsensitive))
            return location;
    // A null result yields an empty text, which Start reports as "cannot play".
    gchar* uri = gst_filename_to_uri(LocalPath::toBytes(location).constData(), nullptr);
    const QString text = uri ? QString::fromUtf8(uri) : QString();
    g_free(uri);
    return text;
}

// Duration is a tag attribute in seconds. An unreadable file has no attributes, so its empty text
// converts to 0. That keeps it out of NextPlayable and PlayableCount.
bool Player::IsPlayable(const MediaItem& media) {
    return media.GetItemInfo(QStringLiteral("Duration")).toDouble() > 0;
}

void Player::SetURL(const QString& url, const QString& title) {
    if (!IsReady() || url.isEmpty())
        return;
    m_url = url;
    m_urlTitle = title;
    // Clearing the current index before ArmNext leaves nothing armed, so the audition ends on its
    // own instead of rolling on into the list.
    SetCurrent(-1);
    ArmNext();
    m_failures = 0;
    Start(url);
}

void Player::Halt() {
    SetTarget(State::Stopped);
    // NULL, not READY: after a stream failed before it was ever paused only
    // NULL takes its elements out, else they start again with the next. On
    // the way to NULL the pipeline also drops what is still on its bus, so an
    // end or error of the stream just stopped cannot stop the next one.
    gst_element_set_state(m_playbin, GST_STATE_NULL);
    // Cleared only once the streaming threads are gone: none can hand over
    // a next file after this.
    QMutexLocker lock(&m_nextLock);
    // Clearing these means a handover or refusal for the stopped stream cannot later be taken by
    // OnStreamStart or OnEndOfStream as belonging to the new one.
    m_bAdvanced = false;
    m_refused = {};
}

bool Player::Start(const QString& location) {
    Halt();
    SetTarget(State::Playing);
    // Reset so OnStateChanged checks the output again once this stream reaches Playing.
    m_bOutputChecked = false;
    QString problem = LocalProblem(location);
    if (problem.isEmpty()) {
        const QString uri = UriFor(location);
        g_object_set(m_playbin, "uri", uri.toUtf8().constData(), nullptr);
        if (uri.isEmpty() ||
            gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            problem = QStringLiteral("cannot play");
    }
    if (problem.isEmpty())
        return true;
    Report(location, problem);
    return false;
}

// Halts again and leaves the pipeline in NULL. m_lastError keeps the full "location: reason",
// while the signal carries only the file's display name.
void Player::Report(const QString& location, const QString& reason) {
    Halt();
    SetState(State::Stopped);
    m_lastError = QStringLiteral("%1: %2").arg(location, reason);
    emit playFailed(LocalPath::display(LocalPath::fileName(location)));
}

// m_failures is not reset here, so failures add up across this loop and across SkipFailed. For
// example, with three playable items where items 0 and 1 fail, the counts are 1 and then 2 (both
// below 3), and item 2 starts. If item 2 fails too, the count reaches 3 and the loop stops.
// Without loop mode, NextPlayable returns -1 past the end, which also ends the loop.
void Player::StartFrom(int index) {
    for (; index >= 0; index = NextPlayable(index)) {
        m_url.clear();
        SetCurrent(index);
        ArmNext();
        if (Start(Item(index).Path()) || ++m_failures >= PlayableCount())
            return;
    }
}

// An index of -1 means the audition failed, so nothing follows it. The pre-increment counts this
// failure: with two playable items, a first failure gives 1, which is below 2, so the list goes
// on.
void Player::SkipFailed(int index) {
    if (index >= 0 && ++m_failures < PlayableCount())
        StartFrom(NextPlayable(index));
}

// A paused target resumes. A stopped target restarts the current item from its start, else replays
// the audition, else plays the list. A Playing target does nothing.
void Player::Play() {
    if (!IsReady())
        return;
    if (m_target == State::Paused) {
        SetTarget(State::Playing);
        gst_element_set_state(m_playbin, GST_STATE_PLAYING);
    } else if (m_target == State::Stopped) {
        if (m_current >= 0)
            PlayItem(m_current);
        else if (!m_url.isEmpty())
            SetURL(m_url, m_urlTitle);
        else
            PlayList();
    }
}

// A stopped pipeline is never raised to PAUSED, because Pause only acts once something has been
// asked to play.
void Player::Pause() {
    if (!IsReady() || m_target == State::Stopped)
        return;
    SetTarget(State::Paused);
    gst_element_set_state(m_playbin, GST_STATE_PAUSED);
}

void Player::TogglePlayPause() {
    if (m_target == State::Playing)
        Pause();
    else
        Play();
}

void Player::Stop() {
    if (!IsReady())
        return;
    Halt();
    SetState(State::Stopped);
}

void Player::PlayItem(int index) {
    if (!IsReady() || index < 0 || index >= Count())
        return;
    m_failures = 0;
    StartFrom(index);
}

// NextPlayable(-1) scans from index 0. With no playable item it returns -1, which PlayItem
// ignores.
void Player::PlayList() {
    PlayItem(NextPlayable(-1));
}

// Re-arming makes the end of the last item wrap to the first playable one, or stop wrapping.
void Player::SetLoop(bool loop) {
    m_bLoop = loop;
    ArmNext();
}

QString Player::CurrentTitle() const {
    if (m_current < 0)
        return m_urlTitle.isEmpty() ? LocalPath::display(LocalPath::fileName(m_url)) : m_urlTitle;
    const MediaItem& item = Item(m_current);
    const QString title = item.GetItemInfo(QStringLiteral("Title"));
    return title.isEmpty() ? LocalPath::display(LocalPath::fileName(item.Path())) : title;
}

// Each entry gets a fresh key counting from 1, since 0 means none.
void Player::InsertItem(int index, const MediaItem& media) {
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, Entry{media, ++m_lastKey});
    // Inserting at or before the current item shifts it: with current 2, an insert at 2 makes it
    // 3.
    if (m_current >= index)
        ++m_current;
    ArmNext();
}

// Removing an item before the current one shifts it down: with current 3, removing 1 makes it 2.
void Player::RemoveItem(int index) {
    if (index < 0 || index >= Count())
        return;
    {
        QMutexLocker lock(&m_nextLock);
        // When the removed item is the one already handed to playbin, its path is kept so OnError
        // can still name it.
        if (m_bAdvanced && m_queued == m_items[size_t(index)].key)
            m_leftQueuedPath = Item(index).Path();
    }
    m_items.erase(m_items.begin() + index);
    if (index == m_current) {
        // The file that plays has left the list: it stops with it.
        Stop();
        SetCurrent(-1);
    } else if (m_current > index) {
        --m_current;
    }
    ArmNext();
}

// An audition has m_current -1, so it keeps playing while the list is emptied.
void Player::Clear() {
    if (m_current >= 0)
        Stop();
    m_items.clear();
    SetCurrent(-1);
    ArmNext();
}

// Refused unless order is a permutation of 0 to Count-1. For example, order {2,0,1} with current 0
// gives the items old 2, old 0, old 1, and current becomes 1.
void Player::Reorder(const std::vector<int>& order) {
    if (int(order.size()) != Count())
        return;
    std::vector<bool> seen(order.size());
    for (const int old : order) {
        if (old < 0 || old >= Count() || seen[size_t(old)])
            return;
        seen[size_t(old)] = true;
    }
    std::vector<Entry> items;
    items.reserve(order.size());
    int current = -1;
    // Whole entries move, keys included, so a key already handed to playbin still finds its item.
    for (size_t i = 0; i < order.size(); ++i) {
        items.push_back(m_items[size_t(order[i])]);
        if (order[i] == m_current)
            current = int(i);
    }
    m_items = std::move(items);
    m_current = current;
    ArmNext();
}

int Player::IndexOf(quint64 key) const {
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(),
                                    [key](const Entry& entry) { return entry.key == key; });
    return found == m_items.cend() ? -1 : int(found - m_items.cbegin());
}

int Player::PlayableCount() const {
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
                             [](const Entry& entry) { return IsPlayable(entry.media); }));
}

// Scans forward first, then, when looping, wraps from 0 up to and including from. With only item 2
// playable, NextPlayable(2) returns 2 again, so that item repeats.
int Player::NextPlayable(int from) const {
    for (int i = from + 1; i < Count(); ++i)
        if (IsPlayable(Item(i)))
            return i;
    if (m_bLoop)
        for (int i = 0; i <= std::min(from, Count() - 1); ++i)
            if (IsPlayable(Item(i)))
                return i;
    return -1;
}

// The uri is built on the owner thread so the streaming thread only has to copy it. m_armed
// records which item the uri names. With no current item, the next uri is cleared.
void Player::ArmNext() {
    const int next = m_current >= 0 ? NextPlayable(m_current) : -1;
    const QString path = next >= 0 ? Item(next).Path() : QString();
    const QByteArray uri = next >= 0 ? UriFor(path).toUtf8() : QByteArray();
    QMutexLocker lock(&m_nextLock);
    m_nextUri = uri;
    m_nextPath = path;
    m_armed = next >= 0 ? m_items[size_t(next)].key : 0;
}

void Player::SetState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    emit PlayStateChange();
}

// Emits only when PlayRequested flips: Playing to Paused emits, while Paused to Stopped does not.
void Player::SetTarget(State target) {
    if (target == m_target)
        return;
    const bool wasRequested = PlayRequested();
    m_target = target;
    if (PlayRequested() != wasRequested)
        emit PlayStateChange();
}

void Player::SetCurrent(int index) {
    if (index == m_current)
        return;
    m_current = index;
    emit CurrentItemChange();
}

qint64 Player::Position() const {
    gint64 position = 0;
    if (!IsReady() || !gst_element_query_position(m_playbin, GST_FORMAT_TIME, &position))
        return -1;
    // GStreamer reports nanoseconds, so 2,500,000,000 becomes 2500.
    return position / GST_MSECOND;
}

qint64 Player::Duration() const {
    gint64 duration = 0;
    if (IsReady() && gst_element_query_duration(m_playbin, GST_FORMAT_TIME, &duration) &&
        duration > 0)
        return duration / GST_MSECOND;
    // Falls back to the tag duration in seconds, so 3.5 becomes 3500. An audition without a
    // pipeline duration gives -1.
    if (m_current >= 0)
        return qint64(Item(m_current).GetItemInfo(QStringLiteral("Duration")).toDouble() * 1000);
    return -1;
}

bool Player::Seek(qint64 milliseconds) {
    if (!IsReady() || milliseconds < 0)
        return false;
    // Flushes what is queued and seeks to the exact time rather than the nearest key unit.
    return gst_element_seek_simple(m_playbin, GST_FORMAT_TIME,
                                   GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                   milliseconds * GST_MSECOND);
}

// The slider is cubic, as the ear hears; playbin's volume is linear.
int Player::Volume() const {
    if (!IsReady())
        return 0;
    double linear = 1.0;
    g_object_get(m_playbin, "volume", &linear, nullptr);
    // For example, a linear volume of 0.125 has a cube root of 0.5 and reads as 50.
    return int(std::lround(std::cbrt(linear) * 100));
}

void Player::SetVolume(int volume) {
    if (!IsReady())
        return;
    // For example, 150 is clamped to 100, giving 1.0. A slider value of 50 sets 0.125.
    const double cubic = std::clamp(volume, 0, 100) / 100.0;
    g_object_set(m_playbin, "volume", cubic * cubic * cubic, nullptr);
}

bool Player::IsMuted() const {
    gboolean muted = FALSE;
    if (IsReady())
        g_object_get(m_playbin, "mute", &muted, nullptr);
    return muted;
}

void Player::SetMuted(bool muted) {
    if (IsReady())
        g_object_set(m_playbin, "mute", gboolean(muted), nullptr);
}

// Both run on GStreamer's threads with its locks held: they copy what they
// need under the player's lock and call GStreamer only after letting it go,
// so the two kinds of lock are never taken in both orders.
void Player::OnAboutToFinish(GstElement* playbin, void* self) {
    // The next file must be named here for the two to join without a gap.
    auto* player = static_cast<Player*>(self);
    std::string uri;
    QString path;
    quint64 armed = 0;
    {
        QMutexLocker lock(&player->m_nextLock);
        // An empty uri means nothing is armed (the last item without loop, or the audition), so
        // playbin is left to finish and post its end of stream.
        if (player->m_nextUri.isEmpty())
            return;
        uri.assign(player->m_nextUri.constData(), size_t(player->m_nextUri.size()));
        path = player->m_nextPath;
        armed = player->m_armed;
    }
    // The file may have become a FIFO since it was listed: opened here it
    // would block this thread, and with it every later state change.
    const QString problem = LocalProblem(path);
    {
        // A refusal keeps the armed key so OnEndOfStream can report it and skip past it. Otherwise
        // m_queued and m_bAdvanced tell OnStreamStart which item began.
        QMutexLocker lock(&player->m_nextLock);
        if (!problem.isEmpty()) {
            player->m_refused = {armed, path, problem};
            return;
        }
        player->m_queued = armed;
        player->m_bAdvanced = true;
    }
    // Set after the lock is released, following the lock order described above.
    g_object_set(playbin, "uri", uri.c_str(), nullptr);
}

// Copies the proxy fields under the lock. The login is set only when the source has "proxy-id",
// and SetProxy fills it only for HTTP proxies.
void Player::OnSourceSetup(GstElement*, GstElement* source, void* self) {
    auto* player = static_cast<Player*>(self);
    std::string proxy;
    std::string user;
    std::string password;
    {
        QMutexLocker lock(&player->m_nextLock);
        proxy.assign(player->m_proxyUri.constData(), size_t(player->m_proxyUri.size()));
        user.assign(player->m_proxyUser.constData(), size_t(player->m_proxyUser.size()));
        password.assign(player->m_proxyPassword.constData(),
                        size_t(player->m_proxyPassword.size()));
    }
    // An empty proxy URI means no proxy is set, whatever user and password were kept.
    if (proxy.empty() || !HasProperty(source, "proxy"))
        return;
    g_object_set(source, "proxy", proxy.c_str(), nullptr);
    if (!user.empty() && HasProperty(source, "proxy-id"))
        g_object_set(source, "proxy-id", user.c_str(), "proxy-pw", password.c_str(), nullptr);
}

int Player::OnBusMessage(GstBus*, GstMessage* message, void* self) {
    static_cast<Player*>(self)->HandleMessage(message);
    // TRUE keeps the watch installed for later messages.
    return TRUE;
}

void Player::HandleMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED:
        // Only the playbin's own transitions count, because its child elements post state changes
        // as well.
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_playbin))
            OnStateChanged(message);
        break;
    case GST_MESSAGE_STREAM_START:
        OnStreamStart();
        break;
    case GST_MESSAGE_EOS:
        OnEndOfStream();
        break;
    case GST_MESSAGE_ERROR:
        OnError(message);
        break;
    default:
        break;
    }
}

void Player::OnStateChanged(GstMessage* message) {
    GstState reached = GST_STATE_NULL;
    gst_message_parse_state_changed(message, nullptr, &reached, nullptr);
    const State state = reached == GST_STATE_PLAYING  ? State::Playing
                        : reached == GST_STATE_PAUSED ? State::Paused
                                                      : State::Stopped;
    // Until the pipeline gets where it was last sent, it is on its way.
    const bool arrived = state == m_target || m_target == State::Stopped;
    // For example, with a Playing target, reaching PAUSED reports Transitioning. With a Stopped
    // target, every reached state reports Stopped.
    SetState(arrived ? m_target : State::Transitioning);
    if (!arrived || state != State::Playing)
        return;
    // Reaching Playing ends a run of failures, so later failures are counted from zero.
    m_failures = 0;
    if (!m_bOutputChecked) {
        m_bOutputChecked = true;
        if (OutputIsSilent())
            emit audioOutputMissing();
    }
}

// Without a device autoaudiosink settles on a fake sink instead of failing.
bool Player::OutputIsSilent() const {
    // Only the auto sink is inspected. A sink given by description is never reported as silent.
    if (!m_autoSink || !GST_IS_BIN(m_autoSink))
        return false;
    GstIterator* children = gst_bin_iterate_elements(GST_BIN(m_autoSink));
    GValue child = G_VALUE_INIT;
    bool silent = false;
    while (!silent && gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        silent = IsSilentSink(&child);
        g_value_reset(&child);
    }
    g_value_unset(&child);
    gst_iterator_free(children);
    return silent;
}

// Without m_bAdvanced the stream was begun by Start, which already set the current item.
void Player::OnStreamStart() {
    quint64 queued = 0;
    {
        QMutexLocker lock(&m_nextLock);
        if (!m_bAdvanced)
            return;
        m_bAdvanced = false;
        queued = m_queued;
    }
    // Found by key, so the index is right even after inserts, removals or a reorder since the
    // handover.
    const int index = IndexOf(queued);
    if (index >= 0) {
        SetCurrent(index);
        ArmNext();
        return;
    }
    // The file now starting left the list in its last second: what follows
    // the last one now plays instead.
    m_leftQueuedPath.clear();
    const int next = NextPlayable(m_current);
    if (next >= 0)
        PlayItem(next);
    else
        Stop();
}

// With no refusal this is the normal end of the last item, and the player stops.
void Player::OnEndOfStream() {
    Refusal refused;
    {
        QMutexLocker lock(&m_nextLock);
        refused = std::exchange(m_refused, {});
    }
    Halt();
    if (refused.key == 0) {
        SetState(State::Stopped);
        return;
    }
    // Told and skipped as a file that fails to start is.
    const int index = IndexOf(refused.key);
    // Falls back to the current item when the refused one has since left the list, so NextPlayable
    // still moves past it.
    Report(refused.path, refused.reason);
    SkipFailed(index >= 0 ? index : m_current);
}

// Errors are ignored once a stop was asked for.
void Player::OnError(GstMessage* message) {
    if (m_target == State::Stopped)
        return;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString reason = ErrorText(error);
    g_clear_error(&error);
    // After the hand-over the failure is the next file's, which has not
    // started yet.
    int failed = m_current;
    // If a handover happened, the failure belongs to the queued item, looked up by its key.
    bool advanced = false;
    {
        QMutexLocker lock(&m_nextLock);
        advanced = m_bAdvanced;
        if (advanced)
            failed = IndexOf(m_queued);
    }
    QString location = failed >= 0 ? Item(failed).Path() : m_url;
    // The queued item has left the list, so its saved path is named and the skip goes on from the
    // current item. An audition failure gives -1 and m_url.
    if (advanced && failed < 0) {
        location = m_leftQueuedPath;
        failed = m_current;
    }
    m_leftQueuedPath.clear();
    Report(location, reason);
    SkipFailed(failed);
}
