#pragma once
#include <cstddef>
#include <span>
#include <string>

namespace kiosdeck::spreadsheet {

// Makes every non-empty password a stored cipher text: one that deciphers (an exported password)
// stays as it is, any other is taken for a plain password and enciphered. Empty ones stay empty.
// The passwords are independent, so up to `threads` threads share the work (the caller's among
// them); each costs one or two key derivations, which is nearly all the time an import takes.
// Throws encryption::CipherError for a password that cannot be enciphered (a character above
// U+00FF); the others may then be half done.
void encipher_passwords(std::span<std::string*> passwords, unsigned threads);

// The threads worth using for `count` passwords on this machine.
unsigned cipher_threads_for(std::size_t count);

}  // namespace kiosdeck::spreadsheet
