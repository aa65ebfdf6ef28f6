// 500 print pages completed back to back: every one gives exactly one whole
// receipt, in order, and the client's memory stays where it was.
#include <gmock/gmock.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "tests/hostile/cups_client_fixture.h"
#include "tests/hostile/hostile_pages.h"
#include "tests/support/pdf_words.h"
#include "tests/support/processes.h"

namespace pellomar::testing {
namespace {

constexpr int kWarmUp = 50;
constexpr int kStorm = 500;
constexpr long kMiB = 1024 * 1024;

// This process's resident set, in bytes, once free heap is returned: freed
// heap that the allocator still holds is not the client's. The resident set,
// not the proportional one, since the proportional set also moves when the
// engine's processes that share its pages come and go. Shared memory
// segments are left out: they are the window's drawing buffers, shared with
// the X server, which the toolkit adds (a window's size, 4 MiB here) as its
// drawing asks, storm or not.
long ResidentBytes() {
  malloc_trim(0);
  return ResidentKibOfMappings(getpid(),
                               [](std::string_view name) { return !name.starts_with("/SYSV"); }) *
         1024;
}

// Checks each receipt as its job ends and keeps only the tally, so that the
// storm's record does not count against the client's memory.
class CheckingPrinter : public PagePrinter {
 public:
  void PrintLine(std::u16string_view text) override { open_job_.emplace_back(text); }
  PrintResult EndDocument() override {
    ++ended;
    const RecordingPrinter::Job expected =
        StandardReceipt({.order_number = Utf8ToUtf16(std::to_string(ended - first_order_offset))});
    if (WithoutSettlementTime(open_job_) != expected && first_wrong == 0) first_wrong = ended;
    open_job_.clear();
    return {};
  }
  bool job_open() const { return !open_job_.empty(); }

  int ended = 0;
  int first_order_offset = 0;  // order number = ended - offset
  int first_wrong = 0;         // the first receipt that was not as expected
 private:
  RecordingPrinter::Job open_job_;
};

class PrintStormTest : public CupsClientTest {
 protected:
  void SetUp() override {
    CupsClientTest::SetUp();
    AddOrder(service_, "/warm", RepeatedPrintScript(kWarmUp, "/member/main/print.asp"));
    AddOrder(service_, "/storm", RepeatedPrintScript(kStorm, "/member/main/print.asp"));
  }
  int PrintPageCompletions() const {
    int count = 0;
    for (const HandledCompletion& completion : completions_) {
      if (completion.url.starts_with(Url("/member/main/print.asp"))) ++count;
    }
    return count;
  }
  // Runs the page at path and waits until all its print pages are handled;
  // the resident set afterwards, once the engine has settled.
  long RunAndMeasure(const std::string& path, int prints) {
    const int before = PrintPageCompletions();
    client_->pane().Navigate(Utf8ToUtf16(Url(path)));
    EXPECT_TRUE(SpinUntil([&] { return PrintPageCompletions() == before + prints; }, 600000))
        << PrintPageCompletions() - before << " of " << prints;
    // The engine frees message values by garbage collection on its own
    // timers: the lowest reading over a few seconds is the settled one.
    long lowest = ResidentBytes();
    for (int i = 0; i < 30; ++i) {
      SpinFor(100);
      lowest = std::min(lowest, ResidentBytes());
    }
    return lowest;
  }
  void Report(long warm, long after) {
    RecordProperty("rss_after_warm_up_kib", static_cast<int>(warm / 1024));
    RecordProperty("rss_after_storm_kib", static_cast<int>(after / 1024));
  }
};

// The scheduler takes a few tenths of a second a job here, too slow for the
// test command: scripts/print-storm runs this one.
TEST_F(PrintStormTest, ThroughTheQueueEveryReceiptWholeAndInOrder) {
  if (std::getenv("PELLOMAR_QUEUE_STORM") == nullptr) {
    GTEST_SKIP() << "set PELLOMAR_QUEUE_STORM=1 (scripts/print-storm) to run the queue storm";
  }
  StartCupsClient();
  const long warm = RunAndMeasure("/warm", kWarmUp);
  const long after = RunAndMeasure("/storm", kStorm);
  Report(warm, after);
  EXPECT_LE(after - warm, 5 * kMiB);
  EXPECT_FALSE(client_->notice().visible()) << client_->notice().text();

  ASSERT_TRUE(cupsd_.WaitForPrinted(kWarmUp + kStorm, 120000));
  const std::vector<int> jobs = cupsd_.PrintedJobs();
  ASSERT_EQ(jobs.size(), static_cast<std::size_t>(kWarmUp + kStorm));
  for (int i = 0; i < kStorm; ++i) {
    const int job = jobs[kWarmUp + i];
    const std::string order = std::to_string(i + 1);
    ASSERT_EQ(cupsd_.JobName(job), "消费小票 " + order) << "job " << job;
    std::string words;
    for (const PdfPage& page : ReadPdfWords(cupsd_.JobPdfPath(job))) {
      for (const PdfWord& word : page.words) words += word.text + " ";
    }
    ASSERT_THAT(words, ::testing::HasSubstr("单号:" + order + " ")) << "job " << job;
    ASSERT_THAT(words, ::testing::HasSubstr("结算时间:")) << "job " << job;
  }
  EXPECT_EQ(cupsd_.ActiveJobs(), 0);
}

TEST_F(PrintStormTest, OnARecordingPrinterMemoryStaysFlat) {
  CheckingPrinter printer;
  StartClientOn(printer);
  const long warm = RunAndMeasure("/warm", kWarmUp);
  ASSERT_EQ(printer.ended, kWarmUp);
  printer.first_order_offset = kWarmUp;
  const long after = RunAndMeasure("/storm", kStorm);
  Report(warm, after);
  EXPECT_LE(after - warm, 5 * kMiB);

  EXPECT_EQ(printer.ended, kWarmUp + kStorm);
  EXPECT_EQ(printer.first_wrong, 0) << "receipt " << printer.first_wrong;
  EXPECT_FALSE(printer.job_open());
  client_.reset();  // before the printer it prints on
}

}  // namespace
}  // namespace pellomar::testing
