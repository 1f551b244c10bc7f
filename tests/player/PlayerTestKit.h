#pragma once

#include "MediaFileInfo.h"
#include "TagReader.h"

#include <QString>

#include <gst/gst.h>

#include <vector>

// Sinks and sample files shared by the player's tests.
namespace PlayerTestKit {

// Plays as fast as the files decode.
inline const QString kFastSink = QStringLiteral("fakesink sync=false");
// Plays in real time, for what needs a playing file to stay a while.
inline const QString kClockSink = QStringLiteral("fakesink sync=true");

inline QString Sample(const char* name) {
    return QStringLiteral(MELODEX_SAMPLES_DIR "/") + QString::fromLatin1(name);
}

inline MediaFileInfo Record(const char* name) {
    return TagReader::ReadMediaInfo(Sample(name)).value_or(MediaFileInfo{});
}

// Leaves the desktop's output no device to choose, as on a machine without
// sound, for as long as it lives.
class NoSoundDevice {
public:
    NoSoundDevice() {
        gst_init(nullptr, nullptr);
        m_sinks = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_SINK |
                                                            GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO,
                                                        GST_RANK_MARGINAL);
        for (GList* sink = m_sinks; sink; sink = sink->next) {
            m_ranks.push_back(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(sink->data)));
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(sink->data), GST_RANK_NONE);
        }
    }
    ~NoSoundDevice() {
        size_t i = 0;
        for (GList* sink = m_sinks; sink; sink = sink->next)
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(sink->data), m_ranks[i++]);
        gst_plugin_feature_list_free(m_sinks);
    }
    NoSoundDevice(const NoSoundDevice&) = delete;
    NoSoundDevice& operator=(const NoSoundDevice&) = delete;

private:
    GList* m_sinks = nullptr;
    std::vector<guint> m_ranks;
};

} // namespace PlayerTestKit
