#pragma once

class KeyStore;

// The application's identity in the key store: the two AppID entries written
// by "RegServer" and removed by "UnregServer". The AppID key itself stays.
namespace AppIdRegistration {

inline constexpr auto kAppId = "{6D1F2A47-3C58-4E9B-A0D2-7B45C9E13F60}";
inline constexpr auto kAppIdKey =
    "HKEY_CLASSES_ROOT\\AppID\\{6D1F2A47-3C58-4E9B-A0D2-7B45C9E13F60}";
inline constexpr auto kModuleKey = "HKEY_CLASSES_ROOT\\AppID\\Melodex.EXE";

bool Register(KeyStore& store);
bool Unregister(KeyStore& store);

} // namespace AppIdRegistration
