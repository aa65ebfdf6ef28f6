/*
 * Routes each completed document to the program's page commands. An address without the print-page
 * marker is ignored; any other is first checked against the service's origin and the completed
 * lineage. The body of the top document's "middleFrame" is then unescaped and split into fields.
 * Field "1" prints a receipt, and field "2" applies the second field to the login profile. Each
 * unreadable step comes back as a Report whose user text starts with kNotDone and whose diagnostic
 * is a single English line.
 */
#include "bridge/page_dispatch.h"

#include "base/locale_services.h"
#include "base/text.h"
#include "bridge/browser_pane.h"
#include "bridge/completion_origin.h"
#include "bridge/login_profile.h"
#include "receipt/print_receipt.h"

namespace pellomar {

namespace {

constexpr std::u16string_view kNotDone = u"页面指令未执行：";

// Combines the fixed prefix with the reason for the user-facing text, and passes the English
// diagnostic through OneLine for the second text.
Report CommandFailure(std::u16string_view reason, std::string_view diagnostic) {
  return Report{std::u16string(kNotDone) + std::u16string(reason),
                OneLine("page command not carried out: " + std::string(diagnostic))};
}

}  // namespace

PageCommand PageCommand::FromBodyMarkup(std::u16string_view body_html) {
  // The serializer's escapes are undone before the split, so a body 2,abc gives the fields "2" and
  // "abc".
  return PageCommand{SplitAt(UnescapeSerializedText(body_html), u',')};
}

bool IsPrintPageAddress(std::u16string_view url, const LocaleServices& locale) {
  // The marker is matched after lower-casing in the user's locale, so upper-case letters in the
  // address still match.
  return locale.LowerCase(url).find(kPrintPageMarker) != std::u16string::npos;
}

Failure OnDocumentComplete(std::u16string_view url, const DispatchContext& context) {
  // Completions at any other address are not commands and yield no report.
  if (!IsPrintPageAddress(url, context.locale)) return std::nullopt;

  // Another site in the pane, or in a frame of the service's pages, must not
  // print or change the profile.
  if (Failure refused = RefuseUnlessFromTheService(url, context.pane.CompletedLineage(),
                                                   context.service_origin)) {
    return refused;
  }
  const DocumentSnapshot* top = context.pane.Document();
  if (top == nullptr) return CommandFailure(u"页面不可读", "no top-level document");

  const DocumentSnapshot* middle = top->Frame(std::u16string(kCommandFrame));
  if (middle == nullptr) {
    return CommandFailure(u"页面缺少 middleFrame", "no readable frame \"middleFrame\"");
  }
  if (!middle->body_html) {
    return CommandFailure(u"middleFrame 没有正文", "the frame \"middleFrame\" has no body");
  }

  const PageCommand command = PageCommand::FromBodyMarkup(*middle->body_html);
  if (command.fields.empty()) {
    return CommandFailure(u"指令为空", "the command text of \"middleFrame\" is empty");
  }
  // Only the first field selects the action. A verb other than "1" or "2" passes without a report,
  // and fields past the second are never read.
  const std::u16string& verb = command.fields[0];
  if (verb == u"1") {
    return PrintReceipt(ReceiptContext{context.pane, context.profile, context.locale, context.clock,
                                       context.printer});
  }
  if (verb == u"2") {
    if (command.fields.size() < 2) {
      return CommandFailure(u"缺少登录资料", "command \"2\" without a profile text");
    }
    ApplyProfileText(command.fields[1], context.profile, context.locale);
  }
  return std::nullopt;
}

}  // namespace pellomar
