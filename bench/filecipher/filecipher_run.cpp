// filecipher_run INPUT OUTPUT KEY_HEX: what the program does for one file once the
// user has picked where it goes.
#include <cstdio>
#include <string>

#include "filecipher/file_cipher.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT KEY_HEX\n", argv[0]);
    return 2;
  }
  std::string key;
  const std::string hex = argv[3];
  for (size_t at = 0; at + 1 < hex.size(); at += 2) key += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  try {
    kit::filecipher::CipherFile(argv[1], argv[2], key);
  } catch (const kit::filecipher::CipherFailure& failure) {
    std::fprintf(stderr, "%s: %s\n", failure.path.c_str(), failure.what());
    return 1;
  }
  return 0;
}
