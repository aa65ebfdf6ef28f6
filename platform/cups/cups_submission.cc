#include "platform/cups/cups_submission.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/cups/owned_handles.h"
#include "platform/cups/system_paper.h"

namespace pellomar {

namespace {

constexpr std::size_t kWriteChunk = 64 * 1024;

// A stopped queue would take the job and hold it: nothing on paper, and no
// one told. Such a destination refuses.
std::optional<PrintResult> RefusedByState(const DefaultDestination& destination) {
  if (!destination.stopped()) return std::nullopt;
  std::string detail = std::string("destination \"") + destination.dest()->name + "\" is stopped";
  if (!destination.state_reasons().empty()) {
    detail.append(" (").append(destination.state_reasons()).append(")");
  }
  return PrintResult{PrintError::kRefused, detail};
}

// The paper of the destination's report. The system's size, which stands in
// when the destination names none, is read again for each job: it is the
// system's setting, not the destination's.
PaperChoice PaperOf(const DestinationReport& kept) {
  if (kept.media) return ChoosePaper(kept);
  DestinationReport report = kept;
  report.system = SystemPaperSize();
  return ChoosePaper(report);
}

using OwnedIpp = std::unique_ptr<ipp_t, ReleaseWith<ippDelete>>;

// One Print-Job request: the job and its document in one exchange, so that
// the scheduler makes the job only once the whole document has arrived. A
// transfer cut short leaves no job, and there is nothing to cancel.
PrintResult PrintJob(const SchedulerConnection& connection, const char* printer_uri,
                     const std::string& job_name, const OwnedOptions& options,
                     const PrintDocument& document) {
  char scheme[32], user[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, printer_uri, scheme, sizeof scheme, user, sizeof user,
                      host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
    return {PrintError::kRefused, std::string("unusable printer address ") + printer_uri};
  }
  OwnedIpp request(ippNewRequest(IPP_OP_PRINT_JOB));
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
               job_name.c_str());
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, "receipt");
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               document.format.c_str());
  cupsEncodeOptions2(request.get(), options.count(), options.get(), IPP_TAG_OPERATION);
  cupsEncodeOptions2(request.get(), options.count(), options.get(), IPP_TAG_JOB);

  const std::string& bytes = document.bytes;
  // The length of the whole body: the request, then the document.
  http_status_t status = cupsSendRequest(connection.get(), request.get(), resource,
                                         ippLength(request.get()) + bytes.size());
  for (std::size_t offset = 0; status == HTTP_STATUS_CONTINUE && offset < bytes.size();
       offset += kWriteChunk) {
    const std::size_t length = std::min(kWriteChunk, bytes.size() - offset);
    status = cupsWriteRequestData(connection.get(), bytes.data() + offset, length);
  }
  if (status != HTTP_STATUS_CONTINUE) return RequestFailed(connection, PrintError::kWriteFailed);
  OwnedIpp response(cupsGetResponse(connection.get(), resource));
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    // No answer: the scheduler may not have the whole document. An answer
    // that refuses: there is no job.
    return RequestFailed(connection, response ? PrintError::kRefused : PrintError::kWriteFailed);
  }
  ipp_attribute_t* job_id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
  PrintResult accepted;
  accepted.job_id = job_id ? ippGetInteger(job_id, 0) : 0;
  return accepted;
}

}  // namespace

// The connection and the destination as they are now. A request that fails
// on a connection kept from an earlier job is tried once more on a fresh
// one (the scheduler may have closed it just then), unless it went
// unanswered: a hung scheduler costs one bounded wait, as before.
PrintResult CupsSubmitter::ReachDestination() {
  for (int attempt = 0;; ++attempt) {
    // A request asked ahead has its answer to come on the connection it
    // went out on.
    if (!destination_.awaiting_answer() && !session_.Connect()) {
      std::string detail = LastCupsError();
      if (detail.empty()) detail = std::strerror(errno);
      return Failed({PrintError::kUnreachable, session_.connection().server() + ": " + detail});
    }
    PrintResult found = destination_.Refresh(session_.connection());
    if (found.ok()) return found;
    const bool again = attempt == 0 && session_.kept() && !session_.connection().timed_out();
    found = Failed(std::move(found));
    if (!again) return found;
  }
}

// After a failure nothing kept is trusted: the next job connects and looks
// the destination up again.
PrintResult CupsSubmitter::Failed(PrintResult failure) {
  session_.Drop();
  destination_.Forget();
  return failure;
}

// With a destination kept from the last job, the request that checks it
// goes out first, and the document for its paper is made while the
// scheduler answers; a receipt then waits for one exchange the less.
std::optional<CupsSubmitter::MadeAhead> CupsSubmitter::MakeWhileAsking(const MakeDocument& make) {
  if (!destination_.CanAskAhead() || !session_.Connect() ||
      !destination_.AskAhead(session_.connection()) || destination_.stopped()) {
    return std::nullopt;
  }
  PaperChoice paper = PaperOf(destination_.report());
  if (paper.kind == PaperKind::kNoPaper) return std::nullopt;
  PrintDocument document = make(paper);
  return MadeAhead{std::move(paper), std::move(document)};
}

std::optional<PaperChoice> CupsSubmitter::Prepare() {
  if (!ReachDestination().ok()) return std::nullopt;
  return PaperOf(destination_.report());
}

PrintResult CupsSubmitter::Submit(const std::string& job_name, const MakeDocument& make) {
  std::optional<MadeAhead> ahead = MakeWhileAsking(make);
  if (PrintResult reached = ReachDestination(); !reached.ok()) return reached;
  if (std::optional<PrintResult> refused = RefusedByState(destination_)) return *refused;

  cups_dest_t* dest = destination_.dest();
  const PaperChoice paper = PaperOf(destination_.report());
  if (paper.kind == PaperKind::kNoPaper) {
    return {PrintError::kNoPaperSize, std::string("destination \"") + dest->name +
                                          "\" reports no paper size, nor does the system"};
  }
  // Made again only when the destination's paper is not the one kept.
  const PrintDocument document =
      ahead && ahead->paper == paper ? std::move(ahead->document) : make(paper);
  if (!document.failure.ok()) return document.failure;

  OwnedOptions options;
  if (!document.media.empty()) options.Add("media", document.media);
  const char* printer_uri =
      cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
  if (printer_uri == nullptr) {
    return Failed({PrintError::kRefused,
                   std::string("destination \"") + dest->name + "\" has no printer address"});
  }
  PrintResult sent = PrintJob(session_.connection(), printer_uri, job_name, options, document);
  if (!sent.ok()) return Failed(std::move(sent));
  sent.destination = dest->name;
  return sent;
}

}  // namespace pellomar
