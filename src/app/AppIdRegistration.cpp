/*
 * Writes and removes the AppID entries: Register stops at the first failed write, and Unregister
 * attempts both removals and succeeds only if both do.
 */
#include "AppIdRegistration.h"

#include "KeyStore.h"

namespace AppIdRegistration {

bool Register(KeyStore& store) {
    return store.setValue(kAppIdKey, QString(), QStringLiteral("Melodex")) &&
           store.setValue(kModuleKey, QStringLiteral("AppID"), kAppId);
}

bool Unregister(KeyStore& store) {
    const bool removedModule = store.removeKey(kModuleKey);
    return store.removeKey(kAppIdKey) && removedModule;
}

} // namespace AppIdRegistration
