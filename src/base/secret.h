// Per-user protection of the passwords kept in the settings files. A value is
// sealed (XSalsa20-Poly1305) under a random key that belongs to the current
// user and lives outside the data folder, in a file only that user can read:
// $VTL_SECRET_KEY_FILE when set, else $XDG_CONFIG_HOME/vantrel/secret.key,
// else ~/.config/vantrel/secret.key. The key file is made, mode 0600, the
// first time a value is protected.
//
// The protected form is one line of text: kProtectedPrefix followed by the
// base64 of nonce and sealed box. The sealed text is padded to a fixed length
// so the form does not tell the length of the password.
#pragma once

#include <cstddef>
#include <string>

constexpr const char kProtectedPrefix[] = "VTLSEC1:";

// The key file's host path (see above); empty when no home folder is known.
std::string SecretKeyFilePath();

// True when `text` begins with the protected form's prefix.
bool IsProtectedText(const std::string& text);

// Seals `plain` (padded with zeros to `padTo` bytes when shorter) into the
// protected form. False when the key file cannot be read or made; `out` is
// then empty.
bool ProtectText(const std::string& plain, size_t padTo, std::string& out);

// Opens a protected form made by ProtectText for this user. The prefix alone
// opens to an empty text (no password). False (and `plain` empty) when the text is not well formed, the key file is missing or not
// private to this user, or the box does not open with this user's key.
bool UnprotectText(const std::string& text, std::string& plain);
