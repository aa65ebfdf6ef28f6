/*
 * Finds the user's default CUPS destination and keeps it, with its info and paper report, from job
 * to job. CurrentDefaultNaming takes a snapshot of the environment variables and lpoptions file
 * stamps. Refresh compares that snapshot with the kept one and either confirms the kept
 * destination with one short request (made by Ask, or sent earlier by AskAhead and read back on
 * the same connection) or looks everything up again through Resolve. Confirm also falls back to
 * Resolve when the scheduler's name or configuration time differs from the kept ones. AskAhead
 * must be followed by Refresh on the same connection before any other request goes out on it.
 */
#include "platform/cups/default_destination.h"

#include <strings.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

#include "platform/cups/destination_report.h"

namespace pellomar {

namespace {

using OwnedIpp = std::unique_ptr<ipp_t, ReleaseWith<ippDelete>>;

// An unset variable gives nullopt, which differs from one set to empty, so DefaultNaming tells the
// two apart.
std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// An empty path or a failed stat gives the default stamp with exists false. The modification time
// is folded into nanoseconds: 3 s and 5 ns become 3000000005.
FileStamp StampOf(const std::string& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return {};
  return FileStamp{.exists = true,
                   .device = status.st_dev,
                   .inode = status.st_ino,
                   .size = status.st_size,
                   .modified_ns = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
}

// CUPS's server root, where the system's lpoptions are.
std::string SystemOptionsPath() {
  // CUPS_SERVERROOT replaces the default root: /opt/cups gives /opt/cups/lpoptions.
  return Env("CUPS_SERVERROOT").value_or("/etc/cups") + "/lpoptions";
}

// A "Default name[/instance] options" line, as CUPS reads lpoptions: the
// first word of a line that is not a comment, in any case, with a value.
bool NamesADefault(const std::string& path) {
  // A file that cannot be opened yields no lines, so the answer is false.
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t end = line.find_first_of(" \t", start);
    // The first word must be exactly seven characters long and followed by a blank; a line that is
    // only "Default" ends at npos and is skipped.
    if (end == std::string::npos || end - start != 7) continue;
    if (strncasecmp(line.c_str() + start, "default", 7) != 0) continue;
    // Blanks and a carriage return do not count as a value, so "Default \r" from a CRLF file names
    // nothing.
    if (line.find_first_not_of(" \t\r", end) != std::string::npos) return true;
  }
  return false;
}

std::string_view DestOption(const cups_dest_t& dest, const char* name) {
  const char* value = cupsGetOption(name, dest.num_options, dest.options);
  // A missing option reads as empty, so callers compare it without a null check.
  return value != nullptr ? value : "";
}

// The request of Ask: of the scheduler's default (CUPS-Get-Default), or of
// the named destination.
OwnedIpp AskRequest(const cups_dest_t& dest, bool by_scheduler) {
  OwnedIpp request(
      ippNewRequest(by_scheduler ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES));
  // Get-Printer-Attributes needs a printer-uri, while CUPS-Get-Default asks the scheduler and
  // needs none.
  if (!by_scheduler) {
    std::string uri(DestOption(dest, "printer-uri-supported"));
    // Without the destination's own URI, one on the local scheduler at the IPP port is built from
    // the queue name.
    if (uri.empty()) {
      std::array<char, HTTP_MAX_URI> assembled{};
      httpAssembleURIf(HTTP_URI_CODING_ALL, assembled.data(), assembled.size(), "ipp", nullptr,
                       "localhost", ippPort(), "/printers/%s", dest.name);
      uri = assembled.data();
    }
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 uri.c_str());
  }
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  // Only these four attributes are asked for, which keeps the answer short; ReadAnswer reads
  // nothing else.
  static constexpr std::array<const char*, 4> kWanted = {
      "printer-name", "printer-state", "printer-state-reasons", "printer-config-change-time"};
  ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                kWanted.size(), nullptr, kWanted.data());

  return request;
}

// What the scheduler answered to AskRequest, or that it did not.
DestinationAnswer ReadAnswer(const SchedulerConnection& connection, OwnedIpp response) {
  DestinationAnswer answer;
  // After a timeout, cupsLastError describes the abandoned request, so reached stays false.
  if (connection.timed_out()) return answer;
  if (!response) {
    // A refusal of the request (not found, not authorised) still tells;
    // anything else is silence.
    const ipp_status_t status = cupsLastError();
    // Only client-error statuses (0x0400 up to, but not including, 0x0500) count as reached: the
    // scheduler replied and refused.
    answer.reached = status >= IPP_STATUS_ERROR_BAD_REQUEST && status < IPP_STATUS_ERROR_INTERNAL;
    return answer;
  }
  answer.reached = true;
  // An error status in the response leaves the answer reached but not found.
  if (ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) return answer;
  ipp_attribute_t* name = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
  ipp_attribute_t* config =
      ippFindAttribute(response.get(), "printer-config-change-time", IPP_TAG_INTEGER);
  const char* name_text = name != nullptr ? ippGetString(name, 0, nullptr) : nullptr;
  // Both the name and the configuration time are needed to confirm a destination; lacking either,
  // found stays false.
  if (name_text == nullptr || config == nullptr) return answer;
  answer.found = true;
  answer.name = name_text;
  answer.config_time = ippGetInteger(config, 0);
  ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
  answer.stopped = state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
  if (ipp_attribute_t* reasons =
          ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < ippGetCount(reasons); ++i) {
      if (const char* reason = ippGetString(reasons, i, nullptr)) {
        // Reasons are joined with commas and no leading comma: "a" then "b" give "a,b".
        answer.reasons.append(answer.reasons.empty() ? "" : ",").append(reason);
      }
    }
  }
  return answer;
}

DestinationAnswer Ask(const SchedulerConnection& connection, const cups_dest_t& dest,
                      bool by_scheduler) {
  // cupsDoRequest frees the request it is given, hence release().
  OwnedIpp response(cupsDoRequest(connection.get(), AskRequest(dest, by_scheduler).release(), "/"));
  return ReadAnswer(connection, std::move(response));
}

}  // namespace

DefaultNaming CurrentDefaultNaming(const std::string& server) {
  const std::optional<std::string> home = Env("HOME");
  // Without HOME the user path is empty, and its stamp reads as absent.
  std::string user_options = home ? *home + "/.cups/lpoptions" : "";
  const FileStamp user_stamp = StampOf(user_options);
  return DefaultNaming{.server = server,
                       .lpdest = Env("LPDEST"),
                       .printer = Env("PRINTER"),
                       .user_options_path = std::move(user_options),
                       .user_options = user_stamp,
                       .system_options = StampOf(SystemOptionsPath())};
}

bool NamedLocally(const DefaultNaming& naming) {
  // PRINTER set to "lp" is not taken as naming a default, so the scheduler's default still
  // applies.
  if (naming.lpdest || (naming.printer && *naming.printer != "lp")) return true;
  return (naming.user_options.exists && NamesADefault(naming.user_options_path)) ||
         (naming.system_options.exists && NamesADefault(SystemOptionsPath()));
}

PrintResult RequestFailed(const SchedulerConnection& connection, PrintError otherwise) {
  // What CUPS says after an abandoned request is about the request, not
  // about the silence; name the server instead.
  if (connection.timed_out()) {
    return {PrintError::kUnreachable, connection.server() + ": no answer within " +
                                          std::to_string(static_cast<int>(kAnswerTimeoutSeconds)) +
                                          " s"};
  }
  // Service unavailable means the scheduler is going away, so it is reported as unreachable, with
  // the server named.
  if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
    return {PrintError::kUnreachable, connection.server() + ": " + LastCupsError()};
  }
  return {otherwise, LastCupsError()};
}

bool DefaultDestination::AskAhead(const SchedulerConnection& connection) {
  // The flag is cleared first, so a refused or failed send leaves nothing for Refresh to read.
  asked_ahead_ = false;
  if (!CanAskAhead()) return false;
  OwnedIpp request = AskRequest(*kept_->dest, kept_->by_scheduler);
  // Only the request is sent; the next Refresh reads the answer with cupsGetResponse.
  asked_ahead_ = cupsSendRequest(connection.get(), request.get(), "/", ippLength(request.get())) ==
                 HTTP_STATUS_CONTINUE;
  return asked_ahead_;
}

PrintResult DefaultDestination::Refresh(const SchedulerConnection& connection) {
  // The naming is taken fresh each time, so any change to the environment or to the lpoptions
  // files makes it unequal to the kept one.
  DefaultNaming naming = CurrentDefaultNaming(connection.server());
  // exchange clears the flag on every branch, so an answer asked ahead is read once.
  if (std::exchange(asked_ahead_, false)) {
    // The answer is to the kept destination's request; should what names
    // the default have changed meanwhile, it is read and not used.
    DestinationAnswer answer =
        ReadAnswer(connection, OwnedIpp(cupsGetResponse(connection.get(), "/")));
    if (kept_ && kept_->naming == naming) return Confirm(connection, answer, std::move(naming));
    // When the naming changed, a silent scheduler fails here rather than sending Resolve's
    // requests to it.
    if (!answer.reached) return RequestFailed(connection, PrintError::kUnreachable);
  } else if (kept_ && kept_->settled && kept_->naming == naming) {
    return Confirm(connection, Ask(connection, *kept_->dest, kept_->by_scheduler),
                   std::move(naming));
  }
  return Resolve(connection, std::move(naming));
}

// The kept destination holds when the scheduler still names it with the
// configuration time kept; else everything is looked up again.
PrintResult DefaultDestination::Confirm(const SchedulerConnection& connection,
                                        const DestinationAnswer& answer, DefaultNaming naming) {
  if (!answer.reached) return RequestFailed(connection, PrintError::kUnreachable);
  // With the same name and configuration time, only the state and reasons change; dest, info and
  // report stay.
  if (answer.found && answer.name == kept_->dest->name &&
      answer.config_time == kept_->config_time) {
    kept_->stopped = answer.stopped;
    kept_->reasons = answer.reasons;
    return {};
  }
  return Resolve(connection, std::move(naming));
}

// LPDEST, PRINTER, the user's and the system's lpoptions, then the
// scheduler's default: CUPS's own order.
PrintResult DefaultDestination::Resolve(const SchedulerConnection& connection,
                                        DefaultNaming naming) {
  // The old state is dropped first, so any failure below leaves nothing kept and the next Refresh
  // resolves again.
  kept_.reset();
  auto kept = std::make_unique<Kept>();
  kept->by_scheduler = !NamedLocally(naming);
  kept->naming = std::move(naming);
  // A null name asks CUPS for its default destination, by its own order.
  kept->dest.reset(cupsGetNamedDest(connection.get(), nullptr, nullptr));
  if (!kept->dest) return RequestFailed(connection, PrintError::kNoDestination);
  // 5 is the IPP printer-state value for stopped.
  kept->stopped = DestOption(*kept->dest, "printer-state") == "5";
  kept->reasons = DestOption(*kept->dest, "printer-state-reasons");

  // Asked before the info is copied, so that a change made meanwhile moves
  // the time past the one kept.
  const std::time_t asked_at = std::time(nullptr);
  const DestinationAnswer answer = Ask(connection, *kept->dest, kept->by_scheduler);
  if (!answer.reached) return RequestFailed(connection, PrintError::kUnreachable);
  kept->config_time = answer.config_time;
  // Settled only when the same queue is named and the request came at least a second after the
  // change: asked at 100 with configuration time 100 is unsettled, so the next job resolves again.
  kept->settled = answer.found && answer.name == kept->dest->name && asked_at > answer.config_time;

  kept->info.reset(cupsCopyDestInfo(connection.get(), kept->dest.get()));
  // Returning here leaves kept_ empty, since it is set only at the end.
  if (!kept->info) return RequestFailed(connection, PrintError::kRefused);
  kept->report = ReadDestinationReport(connection.get(), kept->dest.get(), kept->info.get());
  // Set only once every lookup has succeeded, so dest(), info() and report() never see a
  // half-built Kept.
  kept_ = std::move(kept);
  return {};
}

}  // namespace pellomar
