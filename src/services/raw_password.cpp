#include "services/raw_password.h"

#include <stdexcept>
#include <string>

#include "encryption/cipher.h"
#include "helpers/json_truth.h"

namespace kiosdeck::services {

void encipher_raw_password(database::Row& row) {
  const auto raw = row.find(RAW_PASSWORD_KEY);
  if (raw == row.end() || helpers::json_is_empty_or_false(*raw)) return;
  if (!raw->is_string()) throw std::invalid_argument(std::string(RAW_PASSWORD_KEY) + " must be a text");
  // Enciphered before Password is touched, so a refused password leaves the row as it came.
  std::string cipher_text = encryption::encrypt(raw->get_ref<const std::string&>());
  row["Password"] = std::move(cipher_text);
}

}  // namespace kiosdeck::services
