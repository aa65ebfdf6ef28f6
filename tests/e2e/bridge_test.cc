// The page bridge against real pages: which completions arrive, what the
// captured page model holds, and what a page cannot make the client do.
#include <signal.h>

#include <gmock/gmock.h>

#include <algorithm>

#include "base/text.h"
#include "tests/support/client_fixture.h"
#include "tests/support/processes.h"

namespace pellomar::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

class BridgeTest : public ClientTest {
 protected:
  const HandledCompletion* Find(const std::string& url) const {
    for (const HandledCompletion& completion : completions_) {
      if (completion.url == url) return &completion;
    }
    return nullptr;
  }
  std::vector<std::u16string> AllPrintedLines() const {
    std::vector<std::u16string> lines;
    for (const auto& job : printer_.jobs) lines.insert(lines.end(), job.begin(), job.end());
    return lines;
  }
  bool Printed(std::u16string_view text) const {
    const auto lines = AllPrintedLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::u16string& line) { return line.find(text) != line.npos; });
  }
};

TEST_F(BridgeTest, TopLevelAndEveryFrameCompleteOnceInOrder) {
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  SpinFor(300);  // nothing more is to come

  std::vector<std::string> urls = CompletedUrls();
  ASSERT_EQ(urls.size(), 4u) << ::testing::PrintToString(urls);
  EXPECT_EQ(urls.back(), Url("/member/index.asp"));  // a frameset completes after its frames
  const auto at = [&](const std::string& path) {
    return std::find(urls.begin(), urls.end(), Url(path)) - urls.begin();
  };
  EXPECT_LT(at("/member/main/inner.asp"), at("/member/main/welcome.asp"));
  EXPECT_LT(at("/member/main/blank.asp"), 3);

  // None of these is a print page: none carries the page model.
  for (const HandledCompletion& completion : completions_) {
    EXPECT_FALSE(completion.top) << completion.url;
  }
}

// A print page's completion, a frame's too, sees the top-level page with its
// frames as they are at that moment. Only the command frame's body comes
// with it: the program reads no other. (Command "3" does nothing.)
TEST_F(BridgeTest, PrintPageCompletionCarriesTheTopLevelPageWithItsFrames) {
  const std::string command = "/member/main/three.asp?member/main/print.asp";
  service_.SetPage("/member/main/three.asp", BodyPage("3"));
  service_.SetPage("/member/frames.asp",
                   Frameset("/member/main/blank.asp", "/member/main/framed.asp"));
  service_.SetPage("/member/main/framed.asp",
                   BodyPage("<iframe name=\"inner\" src=\"/member/main/inner.asp\"></iframe>"
                            "<script>window.addEventListener('load', () => {"
                            "  parent.frames['middleFrame'].location.href = '" +
                            command + "';});</script>"));
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  client_->pane().Navigate(Utf8ToUtf16(Url("/member/frames.asp")));
  ASSERT_TRUE(WaitForCompletion(Url(command)));

  const HandledCompletion* print = Find(Url(command));
  ASSERT_TRUE(print->top);
  EXPECT_EQ(print->top->url, Utf8ToUtf16(Url("/member/frames.asp")));
  EXPECT_FALSE(print->top->body_html);
  ASSERT_NE(print->top->Frame(u"middleFrame"), nullptr);
  EXPECT_EQ(print->top->Frame(u"middleFrame")->body_html, u"3");
  const DocumentSnapshot* main = print->top->Frame(u"mainFrame");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->url, Utf8ToUtf16(Url("/member/main/framed.asp")));
  EXPECT_FALSE(main->body_html);
  const DocumentSnapshot* inner = main->Frame(u"inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->url, Utf8ToUtf16(Url("/member/main/inner.asp")));
  EXPECT_FALSE(inner->body_html);
  EXPECT_TRUE(printer_.jobs.empty());
  EXPECT_FALSE(client_->notice().visible());
}

TEST_F(BridgeTest, PrintCommandPrintsTheOrderAsThePageHasIt) {
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  client_->pane().Navigate(Utf8ToUtf16(Url("/member/order.asp")));
  ASSERT_TRUE(SpinUntil([&] { return !printer_.jobs.empty(); }));
  SpinFor(300);
  EXPECT_EQ(printer_.jobs.size(), 1u);

  const HandledCompletion* print = Find(Url("/member/main/print.asp"));
  ASSERT_NE(print, nullptr);
  ASSERT_TRUE(print->top);
  const DocumentSnapshot* order = print->top->Frame(u"mainFrame");
  ASSERT_NE(order, nullptr);
  ASSERT_NE(order->ValueOf(u"tingtaihao"), nullptr);
  EXPECT_EQ(*order->ValueOf(u"tingtaihao"), u"大厅3");
  ASSERT_EQ(order->inputs.size(), 11u);
  EXPECT_EQ(order->inputs[7], (InputSnapshot{u"checkbox", true, u"红烧肉,份,x,1,38"}));
  EXPECT_EQ(order->inputs[8], (InputSnapshot{u"checkbox", false, u"米饭,碗,x,2,4"}));
  EXPECT_EQ(order->inputs[9], (InputSnapshot{u"radio", true, u"Radio,p,x,1,9"}));
  // The page's script set this Tag; its markup says otherwise.
  EXPECT_EQ(order->inputs[10], (InputSnapshot{u"checkbox", true, u"Tea,壶,x,2,8"}));

  EXPECT_TRUE(Printed(u"单号:A1024"));
  EXPECT_TRUE(Printed(u"红烧肉"));
  EXPECT_TRUE(Printed(u"Tea"));
  EXPECT_TRUE(Printed(u"壶"));
  EXPECT_FALSE(Printed(u"米饭"));
  EXPECT_FALSE(Printed(u"Radio"));
  EXPECT_FALSE(Printed(u"wrong"));
  EXPECT_FALSE(client_->notice().visible());
}

// A frame completes while the receipt is still going to the printer, which
// keeps the main loop running: that completion waits until printing is over.
TEST_F(BridgeTest, ACompletionWaitsUntilTheOneBeforeHasBeenHandled) {
  service_.SetPage("/member/main/order.asp",
                   OrderPage("<iframe name=\"late\" src=\"/member/main/blank.asp\"></iframe>"
                             "<script>window.addEventListener('load', () => setTimeout(() => {"
                             "  document.querySelector('iframe').src = '/member/main/late.asp';"
                             "}, 100));</script>"));
  service_.SetPage("/member/main/late.asp", BodyPage("late"));
  std::vector<std::string> events;
  hooked_printer_.while_ending = [&] {
    events.push_back("printing");
    SpinFor(1500);
    events.push_back("printed");
  };
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  const size_t before = completions_.size();
  client_->pane().Navigate(Utf8ToUtf16(Url("/member/order.asp")));
  ASSERT_TRUE(WaitForCompletion(Url("/member/main/late.asp")));

  for (size_t i = before; i < completions_.size(); ++i) {
    if (completions_[i].url.ends_with("print.asp") || completions_[i].url.ends_with("late.asp")) {
      events.push_back(completions_[i].url.substr(completions_[i].url.rfind('/') + 1));
    }
  }
  EXPECT_EQ(events, (std::vector<std::string>{"printing", "printed", "print.asp", "late.asp"}));
  EXPECT_EQ(printer_.jobs.size(), 1u);
}

TEST_F(BridgeTest, ProfileCommandSetsTheProfile) {
  service_.SetPage("/member/main/print.asp",
                   BodyPage("2,Com_UserName=u1&Com_nName=蓝天酒家&Com_Tel=010-1234,ignored"));
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  client_->pane().Navigate(Utf8ToUtf16(Url("/member/order.asp")));
  ASSERT_TRUE(WaitForCompletion(Url("/member/main/print.asp")));

  // The page model hands over the body as serialized markup.
  const DocumentSnapshot* middle = Find(Url("/member/main/print.asp"))->top->Frame(u"middleFrame");
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(middle->body_html,
            u"2,Com_UserName=u1&amp;Com_nName=蓝天酒家&amp;Com_Tel=010-1234,ignored");
  EXPECT_EQ(client_->profile().Com_UserName, u"u1");
  EXPECT_EQ(client_->profile().Com_nName, u"蓝天酒家");
  EXPECT_EQ(client_->profile().Com_Tel, u"010-1234");
  EXPECT_TRUE(printer_.jobs.empty());
}

// A page that knows the bridge's names tries to post a print completion of
// its own, to fake a load event, to answer for the Tag mirror, and to stop
// the real load event from being seen.
TEST_F(BridgeTest, PageScriptsCannotForgeOrSuppressCompletions) {
  // The page sits at a print-page address, so that its completion carries
  // the model; its middle frame's command "3" does nothing.
  const std::string forge_page = "/member/main/forge.asp?member/main/print.asp";
  service_.SetPage("/member/forge.asp", Frameset("/member/main/three.asp", forge_page));
  service_.SetPage("/member/main/three.asp", BodyPage("3"));
  service_.SetPage(
      "/member/main/forge.asp",
      BodyPage(
          "<output id=\"reach\">?</output><input type=\"checkbox\" checked "
          "Tag=\"real,p,x,1,1\">"
          "<script>"
          "window.addEventListener('load', (e) => e.stopImmediatePropagation(), true);"
          "document.addEventListener('pellomar-tags-request', () => document.dispatchEvent("
          "  new CustomEvent('pellomar-tags', {detail: '[\"forged\"]'})), true);"
          "const forged = JSON.stringify({url: location.origin + '/member/main/print.asp',"
          "  top: {url: location.origin + '/member/index.asp', frames: [['middleFrame',"
          "  {url: 'x', body: '1'}]]}});"
          "let reach = 'unreachable';"
          "try { window.webkit.messageHandlers.pellomar.postMessage(forged); reach = 'posted'; }"
          "catch (e) {}"
          "try { pellomarPost(forged); reach = 'posted'; } catch (e) {}"
          "document.getElementById('reach').textContent = reach;"
          "window.dispatchEvent(new Event('load'));"
          "document.dispatchEvent(new Event('load'));"
          "</script><textarea id=\"after\">after the fake load</textarea>"));
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  LoadAndWait(Url("/member/forge.asp"));
  SpinFor(500);

  std::vector<std::string> urls = CompletedUrls();
  EXPECT_THAT(urls, Not(Contains(Url("/member/main/print.asp"))));
  EXPECT_EQ(std::count(urls.begin(), urls.end(), Url(forge_page)), 1);
  EXPECT_TRUE(printer_.jobs.empty());

  // The completion came with the real load, when the whole page was there.
  const auto completion = std::find_if(completions_.begin(), completions_.end(),
                                       [&](auto& c) { return c.url == Url(forge_page); });
  ASSERT_NE(completion, completions_.end());
  ASSERT_TRUE(completion->top);
  const DocumentSnapshot* forge = completion->top->Frame(u"mainFrame");
  ASSERT_NE(forge, nullptr);
  ASSERT_NE(forge->ValueOf(u"after"), nullptr);
  EXPECT_EQ(*forge->ValueOf(u"after"), u"after the fake load");
  ASSERT_NE(forge->ValueOf(u"reach"), nullptr);
  EXPECT_EQ(*forge->ValueOf(u"reach"), u"unreachable");
  // A page can answer for its own Tags, which it owns anyway; nothing more.
  ASSERT_EQ(forge->inputs.size(), 1u);
  EXPECT_EQ(forge->inputs[0].tag, u"forged");
}

// The Tags page scripts set reach the model through the page world's
// mirror; its answer counts only while each document still has the inputs
// the bridge read, in that order. Each case is a frame of one print-address
// page, with five checkboxes: "a" and "e" by markup only, "b" with a
// script-set Tag, "c" with a Tag getter that throws, "d" with a Tag that is
// no string. `during` runs in the page world when the bridge asks for Tags,
// before the mirror answers.
struct MirrorCase {
  const char* name;
  std::string during;
  std::vector<std::optional<std::u16string>> tags;
};

TEST_F(BridgeTest, MirroredTagsOnlyForTheInputsTheBridgeRead) {
  using Tags = std::vector<std::optional<std::u16string>>;
  const Tags mirrored = {u"attr-a", u"prop-b", std::nullopt, std::nullopt, u"attr-e"};
  const Tags markup = {u"attr-a", u"markup-b", u"markup-c", u"markup-d", u"attr-e"};
  const std::string swap_first_two =
      "const [a, b] = d.getElementsByTagName('input'); a.parentNode.insertBefore(b, a);";
  const std::vector<MirrorCase> cases = {
      {"built-ins replaced after the mirror was set up", "", mirrored},
      // The attribute read before the request stands; a Tag set during it is
      // the page's own word, as any script-set Tag is.
      {"Tags changed during the request",
       "d.getElementById('e').setAttribute('Tag', 'changed');"
       "d.getElementsByTagName('input')[0].Tag = 'set-during';",
       {u"set-during", u"prop-b", std::nullopt, std::nullopt, u"attr-e"}},
      {"an input added", "d.body.appendChild(d.createElement('input')).Tag = 'added';", markup},
      {"an input removed", "d.getElementById('e').remove();", markup},
      {"inputs swapped", swap_first_two, markup},
      {"an input taken out and put back",
       "const a = d.getElementsByTagName('input')[0]; const next = a.nextSibling;"
       "a.remove(); next.parentNode.insertBefore(a, next);",
       mirrored},
      // Another document's inputs change before its own request comes.
      {"the next frame's inputs swapped", "d = parent.frames['case7'].document;" + swap_first_two,
       mirrored},
      {"swapped by the frame before", "", markup},
      {"a Tag getter adds an input",
       "Object.defineProperty(d.getElementById('e'), 'Tag', {get() {"
       "  d.body.appendChild(d.createElement('input')); return 'got'; }});",
       markup},
      {"a reply of the page's own that does not fit",
       "d.addEventListener('pellomar-tags-request', () => d.dispatchEvent("
       "  new CustomEvent('pellomar-tags', {detail: '[99]'})));",
       markup},
  };
  std::string frames;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const std::string name = "case" + std::to_string(n);
    frames += "<iframe name=\"" + name + "\" src=\"/member/main/" + name + ".asp\"></iframe>";
    std::string script =
        "const d = document;"
        "d.getElementById('b').Tag = 'prop-b';"
        "Object.defineProperty(d.getElementById('c'), 'Tag', {get() { throw new Error('c'); }});"
        "d.getElementById('d').Tag = 42;"
        "addEventListener('pellomar-tags-request', () => { let d = document; " +
        cases[n].during + " }, true);";
    if (n == 0) {
      script +=
          "Object.defineProperty(HTMLCollection.prototype, 'length', {get: () => 0});"
          "HTMLCollection.prototype.item = () => null;"
          "JSON.stringify = () => '[\"stringify\"]'; JSON.parse = () => ['parse'];"
          "Array.prototype.push = () => 0; Object.hasOwn = () => true;"
          "Object.prototype.hasOwnProperty = () => true;"
          "EventTarget.prototype.dispatchEvent = () => false;"
          "EventTarget.prototype.addEventListener = () => {};"
          "window.CustomEvent = function () {}; Reflect.apply = () => null;"
          "Object.defineProperty = () => {};";
    }
    service_.SetPage("/member/main/" + name + ".asp",
                     BodyPage("<input type=\"checkbox\" Tag=\"attr-a\">"
                              "<input type=\"checkbox\" id=\"b\" Tag=\"markup-b\">"
                              "<input type=\"checkbox\" id=\"c\" Tag=\"markup-c\">"
                              "<input type=\"checkbox\" id=\"d\" Tag=\"markup-d\">"
                              "<input type=\"checkbox\" id=\"e\" Tag=\"attr-e\"><script>" +
                              script + "</script>"));
  }
  const std::string cases_page = "/member/main/cases.asp?member/main/print.asp";
  service_.SetPage("/member/main/cases.asp", BodyPage(frames));
  service_.SetPage("/member/main/three.asp", BodyPage("3"));
  service_.SetPage("/member/mirror.asp", Frameset("/member/main/three.asp", cases_page));
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  LoadAndWait(Url("/member/mirror.asp"));

  const HandledCompletion* completion = Find(Url(cases_page));
  ASSERT_NE(completion, nullptr);
  ASSERT_TRUE(completion->top);
  const DocumentSnapshot* main = completion->top->Frame(u"mainFrame");
  ASSERT_NE(main, nullptr);
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(cases[n].name);
    const DocumentSnapshot* frame = main->Frame(Utf8ToUtf16("case" + std::to_string(n)));
    ASSERT_NE(frame, nullptr);
    Tags tags;
    for (const InputSnapshot& input : frame->inputs) tags.push_back(input.tag);
    EXPECT_EQ(tags, cases[n].tags);
  }
  EXPECT_TRUE(printer_.jobs.empty());
}

TEST_F(BridgeTest, PrintPageOfAnotherOriginDoesNothing) {
  FixtureService elsewhere("127.0.0.2");
  ASSERT_TRUE(elsewhere.listening());
  AddServicePages(elsewhere);
  elsewhere.SetPage("/member/main/print.asp", BodyPage("1,"));
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));

  const std::string print = elsewhere.origin() + "/member/main/print.asp";
  client_->pane().Navigate(Utf8ToUtf16(elsewhere.origin() + "/member/order.asp"));
  ASSERT_TRUE(WaitForCompletion(print));
  SpinFor(300);
  EXPECT_TRUE(printer_.jobs.empty());
  EXPECT_TRUE(printer_.open_job.empty());

  // The same pages from the service itself do print.
  client_->pane().Navigate(Utf8ToUtf16(Url("/member/order.asp")));
  EXPECT_TRUE(SpinUntil([&] { return printer_.jobs.size() == 1; }));
}

// A frame from another origin cannot be read: it is absent from the model,
// and its own completion, which cannot read the top-level page, has none.
// Both documents sit at print-page addresses, so that their completions try
// to capture the model; the middle frame's command "3" does nothing.
TEST_F(BridgeTest, FrameOfAnotherOriginIsAbsentFromTheModel) {
  FixtureService elsewhere("127.0.0.2");
  ASSERT_TRUE(elsewhere.listening());
  AddServicePages(elsewhere);
  const std::string mixed = "/member/mixed.asp?member/main/print.asp";
  service_.SetPage("/member/mixed.asp", Frameset("/member/main/three.asp",
                                                 elsewhere.origin() + "/member/main/print.asp"));
  service_.SetPage("/member/main/three.asp", BodyPage("3"));
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  LoadAndWait(Url(mixed));

  const HandledCompletion& top = completions_.back();
  ASSERT_EQ(top.url, Url(mixed));
  ASSERT_TRUE(top.top);
  EXPECT_NE(top.top->Frame(u"middleFrame"), nullptr);
  EXPECT_EQ(top.top->Frame(u"mainFrame"), nullptr);
  const HandledCompletion* foreign = Find(elsewhere.origin() + "/member/main/print.asp");
  ASSERT_NE(foreign, nullptr);
  EXPECT_FALSE(foreign->top);
  EXPECT_TRUE(printer_.jobs.empty());
}

TEST_F(BridgeTest, CrashedWebProcessReloadsThePageWithANotice) {
  StartClient();
  ASSERT_TRUE(WaitForCompletion(Url("/member/index.asp")));
  ASSERT_EQ(service_.RequestCount("/member/index.asp"), 1);
  const std::vector<pid_t> processes = OwnWebProcesses();
  ASSERT_FALSE(processes.empty());
  for (pid_t pid : processes) kill(pid, SIGKILL);

  ASSERT_TRUE(SpinUntil([&] {
    return std::count_if(completions_.begin(), completions_.end(),
                         [&](const auto& c) { return c.url == Url("/member/index.asp"); }) == 2;
  }));
  EXPECT_EQ(service_.RequestCount("/member/index.asp"), 2);
  EXPECT_TRUE(client_->notice().visible());
  EXPECT_NE(client_->notice().text().find("重新加载"), std::string::npos);
}

}  // namespace
}  // namespace pellomar::testing
