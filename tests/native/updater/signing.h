/*
 * Runs the minisign command through the shell on files in a temporary folder and returns what it
 * wrote as strings. SigningKey makes its pair in the constructor; each signing call writes the
 * data to a newly numbered file, signs it and reads back the `.minisig` beside it. The folder,
 * secret key included, is removed with the SigningKey. Ask ok() first: failures show only as false
 * there and as an empty string from the signing calls.
 */
#pragma once
// A minisign key pair made for one test run with Debian's minisign, and signatures made with it.
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace norvu::testing {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error.
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The length libsodium reports counts a terminating zero: 3 bytes need a buffer of 5, cut to 4
// characters at the end.
inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// For the shell: spaces and `$` stay literal inside single quotes, so the path itself must hold no
// single quote.
inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "norvu-updater-test-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, hence the writable string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class SigningKey {
 public:
  SigningKey() {
    // `-W` makes a key without a password, so neither this command nor a later signing stops to
    // ask for one.
    const std::string cmd = "minisign -G -W -f -p " + quoted(dir_.path() / "key.pub") + " -s " +
                            quoted(dir_.path() / "key.sec") + " >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  bool ok() const { return ok_; }
  // Base64 of the public key file, as the settings hold it.
  std::string pubkey() const { return base64(read_file(dir_.path() / "key.pub")); }

  // Base64 of the signature file of `data`; prehashed unless `legacy`.
  std::string sign(std::string_view data, bool legacy = false, const std::string& comment = "timestamp:1") const {
    const fs::path file = dir_.path() / ("data-" + std::to_string(counter_++));
    write_file(file, data);
    // `comment` goes between single quotes and must hold none. Input comes from /dev/null, so the
    // command cannot wait for a terminal.
    const std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(dir_.path() / "key.sec") +
                            " -m " + quoted(file) + " -t '" + comment + "' >/dev/null 2>&1 </dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    return base64(read_file(file.string() + ".minisig"));
  }

  // The raw signature file (for tampering).
  std::string sign_raw(std::string_view data, bool legacy = false, const std::string& comment = "timestamp:1") const {
    const fs::path file = dir_.path() / ("raw-" + std::to_string(counter_++));
    write_file(file, data);
    const std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(dir_.path() / "key.sec") +
                            " -m " + quoted(file) + " -t '" + comment + "' >/dev/null 2>&1 </dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    return read_file(file.string() + ".minisig");
  }

 private:
  TempDir dir_;
  bool ok_ = false;
  // Mutable so that the const signing methods can number their files.
  mutable int counter_ = 0;
};

}  // namespace norvu::testing
