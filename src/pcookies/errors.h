#pragma once
#include <stdexcept>
#include <string>

namespace kiosdeck::pcookies {

// Base of every session-file failure.
class CookieFileError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// read_cookies: the file does not exist.
class CookieFileNotFound : public CookieFileError {
 public:
  using CookieFileError::CookieFileError;
};

// read_cookies: the object stream ends where an operation is expected (also an empty stream).
class CookieFileNotValidFormat : public CookieFileError {
 public:
  CookieFileNotValidFormat() : CookieFileError("Cookie file is not valid format") {}
};

// read_cookies: any other failure (unreadable or damaged file, wrong key, malformed stream).
class CookieFileReadError : public CookieFileError {
 public:
  using CookieFileError::CookieFileError;
};

// save_cookies: the file cannot be written, or a value cannot be stored so that it reads back unchanged.
class CookieFileWriteError : public CookieFileError {
 public:
  using CookieFileError::CookieFileError;
};

}  // namespace kiosdeck::pcookies
