/*
 * Loads the installation's 32-byte signing key from a file, or creates the file with fresh random
 * bytes when it does not exist. Creation is tried first with O_EXCL; if the file already exists,
 * that open fails with EEXIST and the key is read from the file instead. Reading refuses a symlink
 * or a non-regular file and tightens a file open to group or others to 0600. Every failure is a
 * std::runtime_error, most of them carrying strerror(errno).
 */
#include "auth/signing_key.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "util/crypto.hpp"

namespace velmora::service::auth {
namespace {

constexpr std::size_t kKeyBytes = 32;

// Closes the descriptor on every way out, including the throws from fail(); the negative value
// from a failed open is never passed to close. Copying is deleted so only one object closes it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads errno, so it must run right after the failing system call and before anything else that
// could change errno.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string read_key(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) fail("cannot open the signing key");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail("cannot inspect the signing key");
  if (!S_ISREG(st.st_mode)) throw std::runtime_error("the signing key is not a regular file");
  // Only the group and other bits (077) are tested: mode 0644 has 044 set and becomes 0600, while
  // 0400 is left as it is.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) {
    fail("cannot restrict the signing key to its owner");
  }
  std::string key(kKeyBytes, '\0');
  std::size_t got = 0;
  // Loops until exactly 32 bytes are in, retrying on EINTR; end of file before that (n == 0) or
  // any other error throws. Bytes past the 32nd are never read, so a longer file loads by its
  // first 32 bytes.
  while (got < kKeyBytes) {
    const auto n = ::read(fd.get(), key.data() + got, kKeyBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::runtime_error("the signing key is too short; delete it to make a new one");
    got += static_cast<std::size_t>(n);
  }
  return key;
}

}  // namespace

std::string load_or_create_signing_key(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) {
    if (errno == EEXIST) return read_key(path);
    fail("cannot create the signing key");
  }
  const std::string key = crypto::random_bytes(kKeyBytes);
  std::size_t put = 0;
  while (put < key.size()) {
    const auto n = ::write(fd.get(), key.data() + put, key.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write the signing key");
    put += static_cast<std::size_t>(n);
  }
  // The key is synced to disk before it is returned and used.
  if (::fsync(fd.get()) != 0) fail("cannot write the signing key");
  return key;
}

}  // namespace velmora::service::auth
