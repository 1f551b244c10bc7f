#pragma once

// The kinds of proxy, shared by the settings, the search browser and the
// proxy negotiation layer. DataSet.ini keeps its own numbers (0 to 4, 4 for
// HTTP), converted by ProxyTypes only.
enum class ProxyType : int {
    None = 0,
    Socks4 = 1,
    Socks4A = 2,
    Socks5 = 3,
    Http10 = 4,
    Http11 = 5
};

namespace ProxyTypes {

// An unknown number is no proxy.
constexpr ProxyType FromStored(int stored) {
    switch (stored) {
    case 1:
        return ProxyType::Socks4;
    case 2:
        return ProxyType::Socks4A;
    case 3:
        return ProxyType::Socks5;
    case 4:
        return ProxyType::Http11;
    default:
        return ProxyType::None;
    }
}

// The settings know one HTTP proxy, the one that speaks HTTP/1.1.
constexpr int ToStored(ProxyType type) {
    return type == ProxyType::Http10 ? 4 : type == ProxyType::Http11 ? 4 : static_cast<int>(type);
}

} // namespace ProxyTypes
