/*
 * Returns the Update program's text for each of its three string ids, and an empty string for any
 * other id.
 */
#include "UpdaterResources.h"

namespace UpdateRes {

QString LoadUpdateString(int id) {
    switch (id) {
    case IDS_UPDATE_ABOUTBOX:
        return QStringLiteral("关于 Update(&A)...");
    case IDS_UPDATE_FAILED:
        return QStringLiteral("由于网络的原因，升级失败，请下次升级！");
    case IDS_UPDATE_NOT_NEWER:
        return QStringLiteral("版本未更新，版本更新后，软件将自动升级！");
    default:
        return {};
    }
}

} // namespace UpdateRes
