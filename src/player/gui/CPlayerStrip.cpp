/*
 * Builds a two-row transport strip for a Player: title and time on top, and play/pause, stop,
 * seek, mute and volume below. Clicks and slider moves go straight to Player slots or to the small
 * handlers OnSeek and OnMute. The player's PlayStateChange and CurrentItemChange signals come back
 * through OnPlayStateChange and Refresh. While the player is playing or transitioning, a
 * QBasicTimer calls Refresh every kRefreshMs, so the seek handle and time text follow the
 * position. The full title lives in m_fullTitle and is elided again each time the label is
 * resized.
 */
#include "CPlayerStrip.h"

#include "Player.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QTimerEvent>
#include <QToolButton>

namespace {
// Poll period of Refresh while the player is active.
constexpr int kRefreshMs = 200;
// Slider units, 0..100, applied to both the slider and the player at construction.
constexpr int kDefaultVolume = 80;
} // namespace

CPlayerStrip::CPlayerStrip(Player& player, QWidget* parent) : QWidget(parent), m_player(player) {
    m_playPause = AddButton("playPause", QStringLiteral("播放"));
    m_stop = AddButton("stop", QStringLiteral("停止"));
    m_stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    m_mute = AddButton("mute", QStringLiteral("静音"));
    m_mute->setCheckable(true);

    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("seek"));
    // An empty range keeps the handle fixed until Refresh learns a duration.
    m_seek->setRange(0, 0);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(90);
    m_volume->setToolTip(QStringLiteral("音量"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    // An ignored horizontal policy keeps a long title from widening the strip; ElideTitle fits the
    // text to whatever width the layout grants.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The filter sees the label's resize events, so the title is elided again at each new width.
    m_title->installEventFilter(this);
    // Reads "--:-- / --:--" until the first Refresh.
    m_time = new QLabel(TimeText(-1) + QStringLiteral(" / ") + TimeText(-1), this);
    m_time->setObjectName(QStringLiteral("time"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_title, 1);
    top->addWidget(m_time);
    auto* bottom = new QHBoxLayout;
    for (QWidget* widget : {static_cast<QWidget*>(m_playPause), static_cast<QWidget*>(m_stop)})
        bottom->addWidget(widget);
    bottom->addWidget(m_seek, 1);
    bottom->addWidget(m_mute);
    bottom->addWidget(m_volume);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(6, 2, 6, 2);
    rows->setSpacing(2);
    rows->addLayout(top);
    rows->addLayout(bottom);

    connect(m_playPause, &QToolButton::clicked, &m_player, &Player::TogglePlayPause);
    connect(m_stop, &QToolButton::clicked, &m_player, &Player::Stop);
    connect(m_mute, &QToolButton::clicked, this, &CPlayerStrip::OnMute);
    connect(m_seek, &QSlider::sliderReleased, this, &CPlayerStrip::OnSeek);
    // Clicks and keys on the groove move the slider without a drag.
    connect(m_seek, &QSlider::actionTriggered, this, [this](int action) {
        // SliderMove is the drag itself, which seeks on release. Other actions are queued because
        // actionTriggered fires before the new value is applied, so a direct call would seek to
        // the old value.
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, &CPlayerStrip::OnSeek, Qt::QueuedConnection);
    });
    // Every value change, including the setValue below, reaches the player.
    connect(m_volume, &QSlider::valueChanged, &m_player, &Player::SetVolume);
    connect(&m_player, &Player::PlayStateChange, this, &CPlayerStrip::OnPlayStateChange);
    connect(&m_player, &Player::CurrentItemChange, this, &CPlayerStrip::Refresh);

    m_volume->setValue(kDefaultVolume);
    m_player.SetVolume(kDefaultVolume);
    // Disabling the strip disables every child control when the player failed to start; the title
    // then shows why.
    setEnabled(m_player.IsReady());
    if (!m_player.IsReady())
        SetTitle(QStringLiteral("播放器不可用：%1").arg(m_player.LastError()));
    // No signal has arrived yet, so this sets the first icon, timer state and time text.
    OnPlayStateChange();
}

QToolButton* CPlayerStrip::AddButton(const char* name, const QString& tip) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

// Negative means unknown. Minutes are not padded below an hour: 75000 ms is 75 s, giving "1:15".
// From an hour on all fields but hours are padded: 3725000 ms is 3725 s, giving "1:02:05".
QString CPlayerStrip::TimeText(qint64 milliseconds) {
    if (milliseconds < 0)
        return QStringLiteral("--:--");
    const qint64 seconds = milliseconds / 1000;
    const auto twoDigits = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QChar('0'));
    };
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(twoDigits(seconds % 60));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(twoDigits(seconds / 60 % 60), twoDigits(seconds % 60));
}

// The timer starts in Playing or Transitioning. It stops only in a state that is neither active
// nor Paused, so a pause keeps whatever timer state there was.
void CPlayerStrip::OnPlayStateChange() {
    // The face offers what a click does, as the player's request decides it.
    const bool pauses = m_player.PlayRequested();
    m_playPause->setIcon(
        style()->standardIcon(pauses ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_playPause->setToolTip(pauses ? QStringLiteral("暂停") : QStringLiteral("播放"));
    const Player::State state = m_player.PlayState();
    const bool active = state == Player::State::Playing || state == Player::State::Transitioning;
    if (active && !m_timer.isActive())
        m_timer.start(kRefreshMs, this);
    else if (!active && state != Player::State::Paused)
        m_timer.stop();
    // Updates the strip now instead of waiting for the next tick.
    Refresh();
}

void CPlayerStrip::OnSeek() {
    // The slider's range is the duration in milliseconds, so its value passes straight through as
    // the position.
    m_player.Seek(m_seek->value());
}

void CPlayerStrip::OnMute() {
    // By the time clicked fires, the button has already toggled its checked state; the icon
    // mirrors it.
    m_player.SetMuted(m_mute->isChecked());
    m_mute->setIcon(style()->standardIcon(m_mute->isChecked() ? QStyle::SP_MediaVolumeMuted
                                                              : QStyle::SP_MediaVolume));
}

void CPlayerStrip::Refresh() {
    if (m_player.IsReady())
        SetTitle(m_player.CurrentTitle());
    // The mute icon stays null until the first OnMute. The first Refresh sets it and also sends
    // the unchecked state to the player.
    if (m_mute->icon().isNull())
        OnMute();
    const Player::State state = m_player.PlayState();
    // A stopped or undefined player shows an unknown duration and position 0.
    const bool stopped = state == Player::State::Stopped || state == Player::State::Undefined;
    const qint64 duration = stopped ? -1 : m_player.Duration();
    const qint64 position = stopped ? 0 : std::max<qint64>(0, m_player.Position());
    // An unknown (negative) duration gives the range 0..0.
    m_seek->setRange(0, int(std::max<qint64>(0, duration)));
    // While the user holds the handle it is left alone. The value is capped at the duration so it
    // stays in range.
    if (!m_seek->isSliderDown())
        m_seek->setValue(int(std::min(position, std::max<qint64>(0, duration))));
    // Example: position 75000 of 200000 gives "1:15 / 3:20".
    m_time->setText(TimeText(stopped ? -1 : position) + QStringLiteral(" / ") + TimeText(duration));
}

void CPlayerStrip::SetTitle(const QString& title) {
    // Refresh calls this every tick, so an unchanged title skips the tooltip and elision work.
    if (title == m_fullTitle)
        return;
    m_fullTitle = title;
    m_title->setToolTip(title);
    ElideTitle();
}

void CPlayerStrip::ElideTitle() {
    // Elides to the label's current width; the full text stays in the tooltip.
    m_title->setText(
        m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, m_title->width()));
}

bool CPlayerStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_title && event->type() == QEvent::Resize)
        ElideTitle();
    // Passes the event on, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void CPlayerStrip::timerEvent(QTimerEvent* event) {
    // Other timers belong to the base class.
    if (event->timerId() == m_timer.timerId())
        Refresh();
    else
        QWidget::timerEvent(event);
}
