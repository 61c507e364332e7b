#include "shell/gtk/shared_bytes_pool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>

namespace kvx::shell::gtk {
namespace {

std::vector<uint8_t> filled(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

std::vector<uint8_t> read_back(int fd, size_t n) {
  std::vector<uint8_t> out(n);
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, out.data() + done, n - done, static_cast<off_t>(done));
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  out.resize(done);
  return out;
}

TEST(SharedBytesPool, TheReaderGetsTheBytesAndCannotWriteOrResizeTheFile) {
  SharedBytesPool pool;
  auto bytes = filled(100000, 7);
  auto lent = pool.lend(bytes);
  ASSERT_GE(lent.fd, 0);
  EXPECT_EQ(read_back(lent.fd, bytes.size()), bytes);

  uint8_t b = 1;
  EXPECT_EQ(pwrite(lent.fd, &b, 1, 0), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(ftruncate(lent.fd, 10), 0);
  EXPECT_NE(ftruncate(lent.fd, off_t{64} << 20), 0);
  EXPECT_EQ(mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, lent.fd, 0), MAP_FAILED);
  close(lent.fd);
}

TEST(SharedBytesPool, AFileIsLentOnceUntilGivenBackAndThenFilledAgain) {
  SharedBytesPool pool;
  auto first = pool.lend(filled(5000, 1));
  auto second = pool.lend(filled(5000, 2));
  ASSERT_GE(first.fd, 0);
  ASSERT_GE(second.fd, 0);
  EXPECT_NE(first.file, second.file);
  // The first reader still sees its own bytes while the second file is filled.
  EXPECT_EQ(read_back(first.fd, 5000), filled(5000, 1));

  pool.give_back(first.file);
  auto smaller = filled(300, 9);
  auto again = pool.lend(smaller);
  EXPECT_EQ(again.file, first.file);
  EXPECT_EQ(read_back(again.fd, smaller.size()), smaller);
  for (int fd : {first.fd, second.fd, again.fd}) close(fd);
}

TEST(SharedBytesPool, LendsNoMoreFilesThanItKeepsAndLetsIdleOnesGo) {
  SharedBytesPool pool;
  std::vector<SharedBytesPool::Lent> out;
  for (size_t i = 0; i < SharedBytesPool::kMaxFiles; ++i) out.push_back(pool.lend(filled(1000, 0)));
  for (const auto& l : out) ASSERT_GE(l.fd, 0);
  // All lent: the caller makes a file of its own.
  EXPECT_LT(pool.lend(filled(1000, 0)).fd, 0);

  // An answer larger than every free file replaces one of them.
  pool.give_back(out[0].file);
  auto big = filled(SharedBytesPool::kFileSize + 10, 3);
  auto lent_big = pool.lend(big);
  ASSERT_GE(lent_big.fd, 0);
  EXPECT_NE(lent_big.file, out[0].file);
  EXPECT_EQ(read_back(lent_big.fd, big.size()), big);

  // Files still lent are kept when the idle ones go; the reader's descriptor stays readable anyway.
  pool.give_back(out[1].file);
  pool.release_idle();
  pool.give_back(out[2].file);
  auto next = pool.lend(filled(10, 0));
  EXPECT_EQ(next.file, out[2].file);
  EXPECT_EQ(read_back(lent_big.fd, 16), std::vector<uint8_t>(big.begin(), big.begin() + 16));
  for (const auto& l : out) close(l.fd);
  close(lent_big.fd);
  close(next.fd);
}

}  // namespace
}  // namespace kvx::shell::gtk
