// Pages of mapped files given back to the file cache: only those this
// process never changed, and what is read afterwards is the file's.
#include "platform/cups/file_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/processes.h"

namespace pellomar {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPages = 64;

class FilePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/pellomar-file-pages-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    path_ = name;
    const std::string content(kPages * kPage, 'f');
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    fd_ = fd;
  }
  void TearDown() override {
    for (void* mapping : mappings_) munmap(mapping, kPages * kPage);
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }

  char* Map(int protection) {
    void* mapping = mmap(nullptr, kPages * kPage, protection, MAP_PRIVATE, fd_, 0);
    if (mapping == MAP_FAILED) return nullptr;
    mappings_.push_back(mapping);
    return static_cast<char*>(mapping);
  }

  // Reads a byte of every page (each read done, so each page mapped).
  static long Touch(const volatile char* mapping) {
    long sum = 0;
    for (std::size_t page = 0; page < kPages; ++page) sum += mapping[page * kPage];
    return sum;
  }

  long ResidentKib() const {
    return testing::ResidentKibOfMappings(getpid(),
                                          [&](std::string_view name) { return name == path_; });
  }

  std::string path_;
  int fd_ = -1;
  std::vector<void*> mappings_;
};

TEST_F(FilePagesTest, ReadOnlyPagesLeaveAndReadBackAsTheFile) {
  const char* read_only = Map(PROT_READ);
  ASSERT_NE(read_only, nullptr);
  Touch(read_only);
  EXPECT_GE(ResidentKib(), static_cast<long>(kPages * kPage / 1024));

  EXPECT_EQ(ReturnFilePages([&](std::string_view path) { return path == path_; }), kPages * kPage);
  EXPECT_EQ(ResidentKib(), 0);
  EXPECT_EQ(Touch(read_only), static_cast<long>(kPages) * 'f');
}

// A private mapping this process wrote to, even one made read-only since
// (as the loader does with a library's relocated data), keeps its pages.
TEST_F(FilePagesTest, ChangedOrWritableMappingsKeepTheirPages) {
  char* changed = Map(PROT_READ | PROT_WRITE);
  char* writable = Map(PROT_READ | PROT_WRITE);
  ASSERT_NE(changed, nullptr);
  ASSERT_NE(writable, nullptr);
  changed[0] = 'c';
  ASSERT_EQ(mprotect(changed, kPages * kPage, PROT_READ), 0);
  writable[kPage] = 'w';
  Touch(changed);
  Touch(writable);

  EXPECT_EQ(ReturnFilePages([&](std::string_view path) { return path == path_; }), 0u);
  EXPECT_EQ(changed[0], 'c');
  EXPECT_EQ(writable[kPage], 'w');
  EXPECT_EQ(Touch(changed), static_cast<long>(kPages - 1) * 'f' + 'c');
}

TEST(FilePagesLibraryTest, NamesALibraryWhateverItsVersionAndFolder) {
  EXPECT_TRUE(IsLibrary("/usr/lib/x86_64-linux-gnu/libicuuc.so.72.1", {"libicuuc.so"}));
  EXPECT_TRUE(IsLibrary("/opt/lib/libicuuc.so", {"libicudata.so", "libicuuc.so"}));
  EXPECT_FALSE(IsLibrary("/usr/lib/libicuuc.so-other", {"libicuuc.so"}));
  EXPECT_FALSE(IsLibrary("/usr/lib/libicuuc.so.72/evil", {"libicuuc.so"}));
  EXPECT_FALSE(IsLibrary("/usr/lib/mylibicuuc.so.72", {"libicuuc.so"}));
}

}  // namespace
}  // namespace pellomar
