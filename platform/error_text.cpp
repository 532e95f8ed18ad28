/*
 * Appends a full stop to a non-empty message whose last byte, read unsigned, is above "."; so
 * "done!" stays as it is.
 */
#include "platform/error_text.hpp"

namespace kit {

std::string ErrorBoxText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

}  // namespace kit
