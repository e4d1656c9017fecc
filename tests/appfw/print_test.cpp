// Printing of views and the print preview, with the print dialog answered through the test seam
// by a device context of the test's own (there is no printer here).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfw.h"
#include "message_pump.h"
#include "resource.h"
#include "window_shot.h"

namespace {

// The log that CPagesView's overrides append to. Tests compare it as a whole, so the order of the
// calls counts as well as their presence; SetUp empties it, and so do tests that run several jobs.
std::vector<std::string> g_steps;

// A COLORREF holds blue in the high byte and red in the low one, so the text reads blue, green,
// red: RGB(200, 30, 30) becomes "1E1EC8". It is used for comparisons so that a failure prints a
// readable colour.
std::string Hex(COLORREF c) {
  char buf[16];
  snprintf(buf, sizeof buf, "%06lX", static_cast<unsigned long>(c));
  return buf;
}

// Each page is a coloured band across the top third of the paper; page n has kPageColours[n-1].
const COLORREF kPageColours[] = {RGB(200, 30, 30), RGB(30, 60, 200), RGB(20, 160, 40)};

// Prints m_nPages pages (0: it does not say how many) and notes each step it is asked for.
class CPagesView : public CView {
  DECLARE_DYNCREATE(CPagesView)
 public:
  // These are static because the document template creates the view from its runtime class: a test
  // can set the page count and read the results without holding the instance. They outlive a test,
  // so SetUp puts the page count and the device back.
  static UINT s_nPages;
  static HDC s_hdcSeen;  // the device the last page was printed on
  static CRect s_rectSeen;
  static BOOL s_bDirectSeen;

  void OnDraw(CDC* pDC) override {
    CRect rc;
    GetClientRect(rc);
    pDC->FillSolidRect(rc, RGB(255, 255, 255));
  }
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override {
    g_steps.push_back("prepare");
    // With 0 the maximum page is left untouched, which is how the view says it does not know its
    // length.
    if (s_nPages) pInfo->SetMaxPage(s_nPages);
    s_bDirectSeen = pInfo->m_bDirect;
    // This is the step that brings up the print dialog. When it ends in a cancel or without a
    // printer, the log stops at "prepare" and OnBeginPrinting is not reached.
    return DoPreparePrinting(pInfo);
  }
  void OnBeginPrinting(CDC*, CPrintInfo*) override { g_steps.push_back("begin"); }
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override {
    // pInfo is null when the DC is prepared for the screen, so repaints of the window leave no
    // trace in the log. The entry is written before the base call, so a page that is prepared but
    // then not printed still shows up: a job of unknown length ends in "dc:2" with no "print:2".
    if (pInfo) g_steps.push_back("dc:" + std::to_string(pInfo->m_nCurPage));
    CView::OnPrepareDC(pDC, pInfo);
  }
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
    g_steps.push_back("print:" + std::to_string(pInfo->m_nCurPage));
    s_hdcSeen = pDC->m_hDC;
    s_rectSeen = pInfo->m_rectDraw;
    CRect band = pInfo->m_rectDraw;
    // A page 900 units high gets a band of 300. The preview test samples a sixth of the height
    // from the top, which is the middle of this band, so the two fractions belong together.
    band.bottom = band.top + band.Height() / 3;
    // Pages count from 1 and the table from 0; the remainder keeps the index inside the three
    // colours, so page 4 would use the first one again.
    pDC->FillSolidRect(band, kPageColours[(pInfo->m_nCurPage - 1) % 3]);
    // Something to read in the picture of the preview, clear of the band's middle.
    CString text;
    text.Format(L"Page %u", pInfo->m_nCurPage);
    CFont font;
    // A negative height asks for the character height rather than the cell height. It is scaled
    // from the band, an eighth of it, so the text keeps its proportion to the page on a device of
    // another size.
    font.CreateFont(-band.Height() / 8, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    CFont* oldFont = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(255, 255, 255));
    pDC->TextOut(band.left + 24, band.top + 24, text);
    pDC->SetTextColor(RGB(0, 0, 0));
    // The lines start 40 units under the band, are a sixth of the band apart and stop when fewer
    // than 80 units are left. On a page 900 high the band ends at 300, so the first line is at 340
    // and the next at 390.
    for (int y = band.bottom + 40; y + 80 < pInfo->m_rectDraw.bottom; y += band.Height() / 6)
      pDC->TextOut(band.left + 24, y, L"Process & Thread Activity: 42 events");
    // The old font goes back before font leaves its scope, since GDI does not delete a font that
    // is still selected into a DC.
    pDC->SelectObject(oldFont);
  }
  void OnEndPrinting(CDC*, CPrintInfo*) override { g_steps.push_back("end"); }
  DECLARE_MESSAGE_MAP()
};
UINT CPagesView::s_nPages = 2;
HDC CPagesView::s_hdcSeen = nullptr;
CRect CPagesView::s_rectSeen;
BOOL CPagesView::s_bDirectSeen = FALSE;
IMPLEMENT_DYNCREATE(CPagesView, CView)
BEGIN_MESSAGE_MAP(CPagesView, CView)
  ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CView::OnFilePrintPreview)
END_MESSAGE_MAP()

class CPrintDoc : public CDocument {
  // The document has no content. It exists because the template needs a runtime class for the
  // document, the frame and the view.
  DECLARE_DYNCREATE(CPrintDoc)
};
IMPLEMENT_DYNCREATE(CPrintDoc, CDocument)

// The main frame as the program has it: while the preview shows, the print commands go to the
// preview, and the preview command closes it.
class CPrintFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CPrintFrame)
 public:
  // The active view is offered a command before the frame, so with CPagesView active its own map
  // takes the print commands. The preview takes its place as the active view, and then they arrive
  // here. The message is posted, so nothing has happened yet when SendMessage returns and a test
  // has to pump messages first.
  void OnFilePrint() {
    if (IsPrintPreview()) PostMessage(WM_COMMAND, AFX_ID_PREVIEW_PRINT);
  }
  void OnFilePrintPreview() {
    if (IsPrintPreview()) PostMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE);
  }
  void OnUpdateFilePrintPreview(CCmdUI* pCmdUI) { pCmdUI->SetCheck(IsPrintPreview()); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPrintFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CPrintFrame, CFrameWnd)
  ON_COMMAND(ID_FILE_PRINT, &CPrintFrame::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, &CPrintFrame::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CPrintFrame::OnFilePrintPreview)
  ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &CPrintFrame::OnUpdateFilePrintPreview)
END_MESSAGE_MAP()

// A page the test hands over as the printer: a memory DC with a bitmap of the page's size.
HDC MakePageDC() {
  // A DC made from null is compatible with the screen, so HORZRES and VERTRES give the screen's
  // size and the "paper" is as large as the screen. The tests work out the expected drawing area
  // from the same kind of DC.
  HDC hdc = ::CreateCompatibleDC(nullptr);
  HDC screen = ::GetDC(nullptr);
  // The bitmap is made compatible with the screen DC, not with the memory DC: a new memory DC
  // holds a monochrome bitmap, and one compatible with it would lose the page colours.
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, ::GetDeviceCaps(hdc, HORZRES), ::GetDeviceCaps(hdc, VERTRES));
  ::ReleaseDC(nullptr, screen);
  // The bitmap goes with the DC when the framework deletes it: nobody else holds it.
  ::DeleteObject(::SelectObject(hdc, bmp));
  return hdc;
}

// What the dialog hook saw in the print dialog before it answered. A test keeps one on its stack
// and reads it after the command returns.
struct DialogSeen {
  int calls = 0;
  BOOL defaults = FALSE;  // asked for the default printer (no dialog)
  BOOL rangeOffered = FALSE;
  int minPage = 0, maxPage = 0;
};

class Printing : public testing::Test {
 protected:
  void SetUp() override {
    g_steps.clear();
    CPagesView::s_nPages = 2;
    CPagesView::s_hdcSeen = nullptr;
    m_template = new CSingleDocTemplate(IDR_GALLERY, RUNTIME_CLASS(CPrintDoc), RUNTIME_CLASS(CPrintFrame),
                                        RUNTIME_CLASS(CPagesView));
    AfxGetApp()->m_nCmdShow = SW_HIDE;
    // The new frame is picked up through m_pMainWnd below, so a frame left over from an earlier
    // test must be noticed here rather than be mistaken for it.
    ASSERT_EQ(AfxGetApp()->m_pMainWnd, nullptr);
    ASSERT_NE(m_template->OpenDocumentFile(nullptr), nullptr);
    m_frame = DYNAMIC_DOWNCAST(CPrintFrame, AfxGetApp()->m_pMainWnd);
    ASSERT_NE(m_frame, nullptr);
    // A fixed size gives the preview the same space in each test.
    m_frame->SetWindowPos(nullptr, 0, 0, 640, 560, SWP_NOZORDER | SWP_NOACTIVATE);
    m_view = DYNAMIC_DOWNCAST(CPagesView, m_frame->GetActiveView());
    ASSERT_NE(m_view, nullptr);
    // Message boxes are answered with OK and their text is kept, so no box can block the run and a
    // test can check what the user would have been told.
    AfxSetMessageBoxHook([this](LPCWSTR text, UINT) {
      m_boxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The hooks go first: the dialog hook refers to a DialogSeen on the stack of a test body that
    // has already ended, and it must not be called while the frame closes.
    AfxSetModalDialogHook(nullptr);
    AfxSetMessageBoxHook(nullptr);
    // The pointer is null when the test closed the frame itself.
    if (AfxGetApp()->m_pMainWnd) AfxGetApp()->m_pMainWnd->SendMessage(WM_CLOSE);
    PumpMessages(5);
    // The template was not handed to the application, so the fixture deletes it, after the frame
    // made from it has gone.
    delete m_template;
  }
  // The seam answers the print dialog: OK with a page of the test's own, or as told.
  void AnswerPrintDialog(DialogSeen& seen, INT_PTR result = IDOK, bool giveDC = true, int from = 0, int to = 0) {
    // seen is held by reference and must outlive the hook; the answers are copied. A second call
    // replaces the first hook, which is how a test gives the preview and the print job different
    // answers.
    AfxSetModalDialogHook([&seen, result, giveDC, from, to](CWnd* w) {
      auto* dlg = DYNAMIC_DOWNCAST(CPrintDialog, w);
      ASSERT_NE(dlg, nullptr) << "the seam is asked with the print dialog";
      ++seen.calls;
      seen.defaults = (dlg->m_pd.Flags & PD_RETURNDEFAULT) != 0;
      seen.rangeOffered = (dlg->m_pd.Flags & PD_NOPAGENUMS) == 0;
      seen.minPage = dlg->m_pd.nMinPage;
      seen.maxPage = dlg->m_pd.nMaxPage;
      // The page DC passes to the framework, which deletes it. Without it hDC is left as the
      // dialog has it, which stands for a machine with no printer.
      if (giveDC) dlg->m_pd.hDC = MakePageDC();
      // from 0 means that no range was chosen, and the flag stays clear so the page numbers do not
      // count.
      if (from) {
        dlg->m_pd.Flags |= PD_PAGENUMS;
        dlg->m_pd.nFromPage = static_cast<WORD>(from);
        dlg->m_pd.nToPage = static_cast<WORD>(to);
      }
      dlg->EndDialog(static_cast<int>(result));
    });
  }
  // The preview takes over the pane id of the view while it shows. With the ordinary view in that
  // place the downcast fails and the result is null.
  CPreviewView* Preview() const { return DYNAMIC_DOWNCAST(CPreviewView, m_frame->GetDlgItem(AFX_IDW_PANE_FIRST)); }

  CSingleDocTemplate* m_template = nullptr;
  CPrintFrame* m_frame = nullptr;
  CPagesView* m_view = nullptr;
  std::vector<std::wstring> m_boxes;
};

TEST_F(Printing, TwoPagesPrintThroughTheSeamStepByStep) {
  DialogSeen seen;
  AnswerPrintDialog(seen);
  m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  std::vector<std::string> expected = {"prepare", "begin", "dc:1", "print:1", "dc:2", "print:2", "end"};
  EXPECT_EQ(g_steps, expected);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FALSE(seen.defaults) << "Print shows the dialog";
  EXPECT_TRUE(seen.rangeOffered) << "a view that knows its pages offers a range";
  EXPECT_EQ(seen.minPage, 1);
  EXPECT_EQ(seen.maxPage, 2);
  EXPECT_FALSE(CPagesView::s_bDirectSeen);
  EXPECT_NE(CPagesView::s_hdcSeen, nullptr);
  // The same kind of DC as MakePageDC makes, so its size is the page's size whatever screen the
  // test runs on.
  HDC probe = ::CreateCompatibleDC(nullptr);
  EXPECT_EQ(CPagesView::s_rectSeen, CRect(0, 0, ::GetDeviceCaps(probe, HORZRES), ::GetDeviceCaps(probe, VERTRES)))
      << "the drawing area is the whole page";
  ::DeleteDC(probe);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Printing, DirectRangeAndUnknownLength) {
  struct Case {
    const char* what;
    UINT command;
    UINT pages;
    int from, to;
    BOOL defaults;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"direct: the default printer, every page", ID_FILE_PRINT_DIRECT, 2, 0, 0, TRUE,
       {"prepare", "begin", "dc:1", "print:1", "dc:2", "print:2", "end"}},
      {"the range the user chose", ID_FILE_PRINT, 3, 2, 3, FALSE,
       {"prepare", "begin", "dc:2", "print:2", "dc:3", "print:3", "end"}},
      {"a range past the end prints what there is", ID_FILE_PRINT, 3, 3, 9, FALSE,
       {"prepare", "begin", "dc:3", "print:3", "end"}},
      {"a view that does not know its length prints one page", ID_FILE_PRINT, 0, 0, 0, FALSE,
       {"prepare", "begin", "dc:1", "print:1", "dc:2", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_steps.clear();
    // Set before the command is sent, because OnPreparePrinting reads it at the start of the job.
    CPagesView::s_nPages = c.pages;
    DialogSeen seen;
    AnswerPrintDialog(seen, IDOK, true, c.from, c.to);
    m_frame->SendMessage(WM_COMMAND, c.command);
    EXPECT_EQ(g_steps, c.steps);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.defaults, c.defaults);
    EXPECT_EQ(CPagesView::s_bDirectSeen, c.command == ID_FILE_PRINT_DIRECT);
    if (!c.pages) {
      EXPECT_FALSE(seen.rangeOffered);
    }
  }
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Printing, CancelPrintsNothingAndNoPrinterIsToldCleanly) {
  struct Case {
    const char* what;
    UINT command;
    INT_PTR result;
    bool giveDC;
    bool told;
  };
  // The result alone does not decide whether the user is told. IDCANCEL with a DC is a real cancel
  // and stays silent; without a DC the direct and preview commands report the missing printer,
  // since no dialog was shown that could have said so.
  const Case cases[] = {
      {"cancelled", ID_FILE_PRINT, IDCANCEL, true, false},
      {"the dialog finds no printer", ID_FILE_PRINT, -1, false, true},
      {"OK without a printer", ID_FILE_PRINT, IDOK, false, true},
      {"direct without a printer", ID_FILE_PRINT_DIRECT, IDCANCEL, false, true},
      {"preview without a printer", ID_FILE_PRINT_PREVIEW, IDCANCEL, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_steps.clear();
    m_boxes.clear();
    DialogSeen seen;
    AnswerPrintDialog(seen, c.result, c.giveDC);
    m_frame->SendMessage(WM_COMMAND, c.command);
    // No "end" either: the closing call belongs to a job that has begun.
    EXPECT_EQ(g_steps, std::vector<std::string>{"prepare"}) << "nothing is printed";
    if (c.told) {
      ASSERT_EQ(m_boxes.size(), 1u);
      EXPECT_EQ(m_boxes[0], kAfxNoPrinterText);
    } else {
      EXPECT_TRUE(m_boxes.empty());
    }
    EXPECT_FALSE(m_frame->IsPrintPreview());
    EXPECT_EQ(m_frame->GetActiveView(), m_view);
  }
}

TEST_F(Printing, PreviewOpensPagesAndCloseReturnsToTheView) {
  CPagesView::s_nPages = 3;
  DialogSeen seen;
  AnswerPrintDialog(seen);
  m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.defaults) << "the preview takes the default printer without asking";
  ASSERT_TRUE(m_frame->IsPrintPreview());
  CPreviewView* preview = Preview();
  ASSERT_NE(preview, nullptr) << "the preview holds the view area";
  EXPECT_EQ(m_frame->GetActiveView(), preview) << "commands go to the preview";
  EXPECT_FALSE(m_view->GetStyle() & WS_VISIBLE) << "the view is hidden under the preview";
  CRect client, area;
  m_frame->GetClientRect(client);
  preview->GetWindowRect(area);
  // The sizes are compared and not the rectangles, because one is in client and the other in
  // screen coordinates.
  EXPECT_EQ(area.Size(), client.Size());
  EXPECT_EQ(preview->GetCurrentPage(), 1u);

  // The page shows the view's drawing: the band at its top in the page's colour. The text keeps
  // to the left half.
  auto bandColour = [&] {
    // A new picture is taken on each call, so the lambda shows the page as it is at that moment.
    // For a page 300 by 420 it samples 50 from the right and 70 from the top, inside a band that
    // ends at 140.
    CWindowShot shot(preview->m_hWnd);
    CRect page = preview->GetPageRect();
    return Hex(shot.Pixel(page.right - page.Width() / 6, page.top + page.Height() / 6));
  };
  auto paperColour = [&] {
    CWindowShot shot(preview->m_hWnd);
    CRect page = preview->GetPageRect();
    return Hex(shot.Pixel(page.right - page.Width() / 6, page.bottom - page.Height() / 6));
  };
  EXPECT_EQ(bandColour(), Hex(kPageColours[0]));
  EXPECT_EQ(paperColour(), Hex(RGB(255, 255, 255)));
  {
    CWindowShot shot(preview->m_hWnd);
    EXPECT_FALSE(shot.SavePng(APPFW_SHOT_DIR, L"preview").empty());
  }

  struct Step {
    UINT command;
    UINT page;
  };
  // The third Next and the last Prev have nowhere to go and must leave the page at 3 and at 1.
  const Step steps[] = {{AFX_ID_PREVIEW_NEXT, 2}, {AFX_ID_PREVIEW_NEXT, 3}, {AFX_ID_PREVIEW_NEXT, 3},
                        {AFX_ID_PREVIEW_PREV, 2}, {AFX_ID_PREVIEW_PREV, 1}, {AFX_ID_PREVIEW_PREV, 1}};
  for (const Step& s : steps) {
    m_frame->SendMessage(WM_COMMAND, s.command);
    EXPECT_EQ(preview->GetCurrentPage(), s.page);
    EXPECT_EQ(bandColour(), Hex(kPageColours[s.page - 1])) << "page " << s.page;
  }
  EXPECT_EQ(preview->GetPageCount(), 3u);
  // The toolbar's buttons follow: no page before the first.
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(preview->m_hWnd, AFX_ID_PREVIEW_PREV)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(preview->m_hWnd, AFX_ID_PREVIEW_NEXT)));

  CRect whole = preview->GetPageRect();
  m_frame->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_ZOOMIN);
  EXPECT_EQ(preview->GetZoom(), 1);
  EXPECT_GT(preview->GetPageRect().Width(), whole.Width()) << "zoomed in, the page is wider";
  EXPECT_EQ(bandColour(), Hex(kPageColours[0]));
  m_frame->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_ZOOMOUT);
  EXPECT_EQ(preview->GetPageRect(), whole);

  // The preview command's update handler of the frame sees the preview.
  struct Check : CCmdUI {
    // -1 is a value the frame's handler does not set, so it shows whether SetCheck was called at
    // all.
    int checked = -1;
    void Enable(BOOL) override {}
    void SetCheck(int n) override { checked = n; }
    void SetText(LPCWSTR) override {}
  } check;
  check.m_nID = ID_FILE_PRINT_PREVIEW;
  check.DoUpdate(m_frame, FALSE);
  EXPECT_EQ(check.checked, 1);

  // The frame posts Close when the preview command comes again.
  g_steps.clear();
  // The frame answers with a posted close, so the preview is still open until the messages are
  // pumped.
  m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
  PumpMessages(5);
  EXPECT_FALSE(m_frame->IsPrintPreview());
  EXPECT_EQ(g_steps, std::vector<std::string>{"end"}) << "the view ends its printing";
  EXPECT_EQ(m_frame->GetDlgItem(AFX_IDW_PANE_FIRST), m_view) << "the view has its place back";
  EXPECT_EQ(m_frame->GetActiveView(), m_view);
  EXPECT_TRUE(m_view->GetStyle() & WS_VISIBLE);
  m_view->GetWindowRect(area);
  EXPECT_EQ(area.Size(), client.Size());
  check.checked = -1;
  check.DoUpdate(m_frame, FALSE);
  EXPECT_EQ(check.checked, 0);
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(Printing, PrintFromThePreviewPrints) {
  DialogSeen previewSeen;
  AnswerPrintDialog(previewSeen);
  m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
  ASSERT_TRUE(m_frame->IsPrintPreview());
  // Drops the steps of the preview's own preparation, so the list below starts with the closing of
  // the preview.
  g_steps.clear();
  DialogSeen printSeen;
  AnswerPrintDialog(printSeen);
  // As the program's frame does: the print command while previewing becomes the preview's Print.
  m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  PumpMessages(5);
  EXPECT_FALSE(m_frame->IsPrintPreview()) << "the preview closes first";
  EXPECT_EQ(printSeen.calls, 1);
  EXPECT_FALSE(printSeen.defaults) << "Print from the preview asks with the dialog";
  // The first "end" closes the preview's job; after it the print command runs a complete job of
  // its own from "prepare" on.
  std::vector<std::string> expected = {"end", "prepare", "begin", "dc:1", "print:1", "dc:2", "print:2", "end"};
  EXPECT_EQ(g_steps, expected);
  EXPECT_EQ(m_frame->GetActiveView(), m_view);
}

TEST_F(Printing, ClosingTheFrameDuringThePreview) {
  DialogSeen seen;
  AnswerPrintDialog(seen);
  m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
  ASSERT_TRUE(m_frame->IsPrintPreview());
  g_steps.clear();
  m_frame->SendMessage(WM_CLOSE);
  PumpMessages(5);
  EXPECT_EQ(AfxGetApp()->m_pMainWnd, nullptr) << "the frame closed";
  // The frame may or may not let the view end its printing on the way out; what counts is that it
  // does not happen twice and that no new job starts.
  EXPECT_LE(g_steps.size(), 1u);
}

}  // namespace
