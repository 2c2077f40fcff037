// The program's identity and the constants of its shell configuration that the
// shell record does not carry one by one.
#pragma once

#include <array>
#include <string_view>

namespace pelk::pages {

inline constexpr std::string_view kProductName = "Pelk";
inline constexpr std::string_view kIdentifier = "com.ondrevask.pelk";
inline constexpr std::string_view kVersion = "0.1.0";

inline constexpr std::string_view kPackageName = "pelk";
inline constexpr std::string_view kPackageDescription =
    "Pelk for Windows: a radial command wheel that hands dev tasks to agents";
inline constexpr std::string_view kPackageAuthors = "the Pelk developers";

// Development builds load the pages from the page build's dev server.
inline constexpr std::string_view kDevUrl = "http://localhost:1420/";
inline constexpr std::string_view kFrontendDist = "../dist";
inline constexpr std::array<std::string_view, 5> kBundleIcons = {"icons/32x32.png", "icons/128x128.png",
                                                                 "icons/128x128@2x.png", "icons/icon.icns",
                                                                 "icons/icon.ico"};

// The one scheme of links that start or reach the program.
inline constexpr std::string_view kLinkScheme = "pelk";

// The updater's release channel. It is configured and never used: no command,
// page or menu item starts an update. The host is a reserved name that cannot
// resolve, and the key (a minisign public key file, Base64) signs nothing.
inline constexpr std::string_view kUpdaterEndpoint = "https://dist.pelk.invalid/windows/latest.json";
inline constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEMwN0YwRkQ5QjgxRTcxMkMK"
    "UldRc2NSNjQyUTkvd0FKRHdmUVdYMGpXclNtTEVkeVR2MnR0anNFRDFGOFlpZWNOYWhHR05FTnAK";
inline constexpr std::string_view kUpdaterWindowsInstallMode = "passive";

}  // namespace pelk::pages
