// Protection of stored passwords: authenticated secret-key encryption under a random per-user
// key kept in a key file beside the settings hives (owner read/write only, created at the first
// save). The stored form is ASCII (base64 of nonce and cipher text) and differs at every save.
#pragma once

#include <QString>

// The stored form of a password; empty for an empty password. Throws Exception when the key
// file can neither be read nor created.
QString ScramblePassword(const QString &password);
// The password of a stored form; empty for an empty text or one that cannot be read back.
QString UnscramblePassword(const QString &stored);

// The key file: the configuration folder + "password.key".
QString PasswordKeyFilePath();
