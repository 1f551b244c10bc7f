#include "Player.h"

#include "LocalPath.h"

#include <gst/gst.h>

#include <cmath>

namespace {
// playbin's flags: audio only, with its own volume element.
constexpr int kPlayAudio = 1 << 1;
constexpr int kPlaySoftVolume = 1 << 4;

QString ErrorText(GError* error) {
    return error ? QString::fromUtf8(error->message) : QString();
}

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

bool HasProperty(GstElement* element, const char* name) {
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}
} // namespace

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
            if (sink)
                gst_object_unref(gst_object_ref_sink(sink));
            gst_object_unref(playbin);
            return;
        }
        g_object_set(playbin, "audio-sink", sink, nullptr);
    }
    g_object_set(playbin, "flags", kPlayAudio | kPlaySoftVolume, nullptr);
    g_signal_connect(playbin, "about-to-finish", G_CALLBACK(OnAboutToFinish), this);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(OnSourceSetup), this);
    GstBus* bus = gst_element_get_bus(playbin);
    m_busWatch = gst_bus_add_watch(bus, OnBusMessage, this);
    gst_object_unref(bus);
    m_playbin = playbin;
}

Player::~Player() {
    if (!m_playbin)
        return;
    // Joins the streaming threads, so no callback reaches a dead player.
    gst_element_set_state(m_playbin, GST_STATE_NULL);
    g_source_remove(m_busWatch);
    gst_object_unref(m_playbin);
}

void Player::SetProxy(const MiniBrowser::Proxy& proxy) {
    const char* scheme = ProxyScheme(proxy.type);
    QMutexLocker lock(&m_nextLock);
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

QString Player::UriFor(const QString& location) {
    static const QStringList kSchemes = {"http://", "https://", "file://"};
    for (const QString& scheme : kSchemes)
        if (location.startsWith(scheme, Qt::CaseInsensitive))
            return location;
    gchar* uri = gst_filename_to_uri(LocalPath::toBytes(location).constData(), nullptr);
    const QString text = uri ? QString::fromUtf8(uri) : QString();
    g_free(uri);
    return text;
}

bool Player::IsPlayable(const MediaItem& media) {
    return media.GetItemInfo(QStringLiteral("Duration")).toDouble() > 0;
}

void Player::SetURL(const QString& url, const QString& title) {
    if (!IsReady() || url.isEmpty())
        return;
    m_url = url;
    m_urlTitle = title;
    SetCurrent(-1);
    ArmNext();
    Start(UriFor(url));
}

void Player::Start(const QString& uri) {
    m_bWantPlaying = true;
    {
        QMutexLocker lock(&m_nextLock);
        m_bAdvanced = false;
    }
    gst_element_set_state(m_playbin, GST_STATE_READY);
    g_object_set(m_playbin, "uri", uri.toUtf8().constData(), nullptr);
    if (uri.isEmpty() ||
        gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        m_bWantPlaying = false;
        gst_element_set_state(m_playbin, GST_STATE_READY);
        m_lastError = QStringLiteral("cannot play %1").arg(uri);
        SetState(State::Stopped);
        emit playFailed(m_lastError);
    }
}

void Player::Play() {
    if (!IsReady())
        return;
    if (m_state == State::Paused) {
        m_bWantPlaying = true;
        gst_element_set_state(m_playbin, GST_STATE_PLAYING);
    } else if (m_state != State::Playing && m_state != State::Transitioning) {
        if (m_current >= 0)
            PlayItem(m_current);
        else if (!m_url.isEmpty())
            SetURL(m_url, m_urlTitle);
        else
            PlayList();
    }
}

void Player::Pause() {
    if (!IsReady() || m_state == State::Stopped || m_state == State::Undefined)
        return;
    m_bWantPlaying = false;
    gst_element_set_state(m_playbin, GST_STATE_PAUSED);
}

void Player::Stop() {
    if (!IsReady())
        return;
    m_bWantPlaying = false;
    gst_element_set_state(m_playbin, GST_STATE_READY);
    SetState(State::Stopped);
}

void Player::PlayItem(int index) {
    if (!IsReady() || index < 0 || index >= Count())
        return;
    m_url.clear();
    SetCurrent(index);
    ArmNext();
    Start(UriFor(m_items[size_t(index)].Path()));
}

void Player::PlayList() {
    PlayItem(NextPlayable(-1));
}

void Player::SetLoop(bool loop) {
    m_bLoop = loop;
    ArmNext();
}

QString Player::CurrentTitle() const {
    if (m_current < 0)
        return m_urlTitle.isEmpty() ? LocalPath::display(LocalPath::fileName(m_url)) : m_urlTitle;
    const MediaItem& item = m_items[size_t(m_current)];
    const QString title = item.GetItemInfo(QStringLiteral("Title"));
    return title.isEmpty() ? LocalPath::display(LocalPath::fileName(item.Path())) : title;
}

void Player::InsertItem(int index, const MediaItem& media) {
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, media);
    if (m_current >= index)
        ++m_current;
    ArmNext();
}

void Player::RemoveItem(int index) {
    if (index < 0 || index >= Count())
        return;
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

void Player::Clear() {
    if (m_current >= 0)
        Stop();
    m_items.clear();
    SetCurrent(-1);
    ArmNext();
}

void Player::Reorder(const std::vector<int>& order) {
    if (int(order.size()) != Count())
        return;
    std::vector<bool> seen(order.size());
    for (const int old : order) {
        if (old < 0 || old >= Count() || seen[size_t(old)])
            return;
        seen[size_t(old)] = true;
    }
    std::vector<MediaItem> items;
    items.reserve(order.size());
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        items.push_back(m_items[size_t(order[i])]);
        if (order[i] == m_current)
            current = int(i);
    }
    m_items = std::move(items);
    m_current = current;
    ArmNext();
}

int Player::NextPlayable(int from) const {
    for (int i = from + 1; i < Count(); ++i)
        if (IsPlayable(m_items[size_t(i)]))
            return i;
    if (m_bLoop)
        for (int i = 0; i <= std::min(from, Count() - 1); ++i)
            if (IsPlayable(m_items[size_t(i)]))
                return i;
    return -1;
}

void Player::ArmNext() {
    const int next = m_current >= 0 ? NextPlayable(m_current) : -1;
    const QByteArray uri = next >= 0 ? UriFor(m_items[size_t(next)].Path()).toUtf8() : QByteArray();
    QMutexLocker lock(&m_nextLock);
    m_nextUri = uri;
}

void Player::SetState(State state) {
    if (state == m_state)
        return;
    m_state = state;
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
    return position / GST_MSECOND;
}

qint64 Player::Duration() const {
    gint64 duration = 0;
    if (IsReady() && gst_element_query_duration(m_playbin, GST_FORMAT_TIME, &duration) &&
        duration > 0)
        return duration / GST_MSECOND;
    if (m_current >= 0)
        return qint64(
            m_items[size_t(m_current)].GetItemInfo(QStringLiteral("Duration")).toDouble() * 1000);
    return -1;
}

bool Player::Seek(qint64 milliseconds) {
    if (!IsReady() || milliseconds < 0)
        return false;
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
    return int(std::lround(std::cbrt(linear) * 100));
}

void Player::SetVolume(int volume) {
    if (!IsReady())
        return;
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

void Player::OnAboutToFinish(GstElement* playbin, void* self) {
    // On a streaming thread: the next file must be named here for the two to
    // join without a gap.
    auto* player = static_cast<Player*>(self);
    QMutexLocker lock(&player->m_nextLock);
    if (player->m_nextUri.isEmpty())
        return;
    g_object_set(playbin, "uri", player->m_nextUri.constData(), nullptr);
    player->m_bAdvanced = true;
}

void Player::OnSourceSetup(GstElement*, GstElement* source, void* self) {
    auto* player = static_cast<Player*>(self);
    QMutexLocker lock(&player->m_nextLock);
    if (player->m_proxyUri.isEmpty() || !HasProperty(source, "proxy"))
        return;
    g_object_set(source, "proxy", player->m_proxyUri.constData(), nullptr);
    if (!player->m_proxyUser.isEmpty() && HasProperty(source, "proxy-id"))
        g_object_set(source, "proxy-id", player->m_proxyUser.constData(), "proxy-pw",
                     player->m_proxyPassword.constData(), nullptr);
}

int Player::OnBusMessage(GstBus*, GstMessage* message, void* self) {
    static_cast<Player*>(self)->HandleMessage(message);
    return TRUE;
}

void Player::HandleMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_STATE_CHANGED:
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
    GstState state = GST_STATE_NULL;
    gst_message_parse_state_changed(message, nullptr, &state, nullptr);
    switch (state) {
    case GST_STATE_PLAYING:
        SetState(m_bWantPlaying ? State::Playing : State::Transitioning);
        break;
    case GST_STATE_PAUSED:
        SetState(m_bWantPlaying ? State::Transitioning : State::Paused);
        break;
    default:
        SetState(m_bWantPlaying ? State::Transitioning : State::Stopped);
        break;
    }
}

void Player::OnStreamStart() {
    {
        QMutexLocker lock(&m_nextLock);
        if (!m_bAdvanced)
            return;
        m_bAdvanced = false;
    }
    SetCurrent(NextPlayable(m_current));
    ArmNext();
}

void Player::OnEndOfStream() {
    m_bWantPlaying = false;
    gst_element_set_state(m_playbin, GST_STATE_READY);
    SetState(State::Stopped);
}

void Player::OnError(GstMessage* message) {
    // One failure is often told by several elements.
    if (!m_bWantPlaying && m_state == State::Stopped)
        return;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    m_lastError = ErrorText(error);
    g_clear_error(&error);
    m_bWantPlaying = false;
    gst_element_set_state(m_playbin, GST_STATE_READY);
    SetState(State::Stopped);
    emit playFailed(m_lastError);
}
