// `ulmix gallery --out DIR`: renders the toolkit's controls headless into
// PNG files, one per subject, named after what they show. A visual check of
// the drawing code and a reference for the screens built from it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/display/display.h"
#include "platform/gui/windows/window.h"
#include "toolkit/colour_scheme.h"
#include "toolkit/gradient.h"
#include "toolkit/help_line.h"
#include "toolkit/image_bridge/image.h"
#include "toolkit/image_bridge/program_resources.h"
#include "toolkit/label.h"
#include "toolkit/progress_bar.h"
#include "toolkit/scaled_font.h"
#include "toolkit/softkey_bar.h"
#include "toolkit/table_panel.h"
#include "tools/ulmix/command.h"

using namespace plat;

namespace {

// Draws toolkit controls on a headless display and saves a cut-out of each scene as a PNG.
// RunGallery opens the display, the colour scheme and the imaging code, runs the scene methods of
// Gallery one after the other and closes everything in reverse order. A scene method hands Shot a
// name, an area and a function that builds the controls; Shot makes a host window, paints it, lets
// Crop copy the pixels and destroys the window. A scene that fails is reported and the run goes
// on.
const char kHelp[] =
    "usage: ulmix gallery --out DIR\n"
    "\n"
    "Renders the widget toolkit headless into PNG files in DIR: softkey bars in\n"
    "both orientations, a softkey raised, pressed, toggled, with two lines and\n"
    "with an image, labels with each text format, the progress bar at 0, 40\n"
    "and 100 %, gradients at 0, 45, 46, 90 and -45 degrees with and without a\n"
    "solid part, a status table, the help line, labels with each image mode and\n"
    "the program's five resource images.\n";

// Size of both the display and the host window. Crop does not clip, so the area given to Shot must
// lie within 800 x 480; the vertical softkey bar already uses the full height.
constexpr int32_t kW = 800, kH = 480;

// Dispatches what is queued and returns when the queue is empty, instead of waiting as a normal
// message loop does. Painting happens in here, so a scene is not complete until this has run.
void Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) break;
    DispatchMessage(&m);
  }
}

// Writes the display area r (display coordinates) as a PNG.
bool Crop(const RECT& r, const std::string& path) {
  std::vector<uint8_t> copy;
  // The pixel pointer stays null until the copy has its size, which is set under the lock below.
  // The stride is kept apart from the width because a row may be longer than its pixels.
  PixelBuffer out{nullptr, r.right - r.left, r.bottom - r.top, Stride24(r.right - r.left), false};
  {
    // The lock covers just the copying of the pixels. It ends with this block, so the PNG is
    // encoded and written without holding up the display.
    DisplayFrameLock lock;
    if (!lock.Valid()) return false;
    const PixelBuffer& p = lock.Pixels();
    copy.resize(size_t(out.stride) * size_t(out.height));
    out.bits = copy.data();
    for (int32_t y = 0; y < out.height; ++y) {
      // A pixel takes 3 bytes, so a row of an 86 pixel wide area copies 258 bytes. Going row by
      // row allows for the different strides of the display and the copy.
      std::copy(p.Pixel(r.left, r.top + y), p.Pixel(r.left, r.top + y) + out.width * 3, out.Row(y));
    }
  }
  return WritePixelsPng(out, path);
}

// Holds what the scenes share: the output folder, two fonts and the count of images written. Scene
// methods keep their controls in variables outside the build function, because Shot paints after
// that function has returned; a control owned inside it would be gone by then.
class Gallery {
 public:
  // Registers the window class that Shot creates its hosts from, so it must run before the first
  // scene. The white brush gives the background wherever a control does not paint.
  explicit Gallery(std::filesystem::path out) : out_(std::move(out)) {
    WNDCLASS wc;
    wc.lpfnWndProc = &DefWindowProc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = u"GalleryHost";
    RegisterClass(&wc);
    font_ = CreateScaledFont(u"Arial", 8.5f, 400);
    bold_ = CreateScaledFont(u"Arial", 11.0f, 700);
  }
  // The controls were given these fonts but live in the scene methods, so they are gone when the
  // fonts are deleted here.
  ~Gallery() {
    DeleteObject(font_);
    DeleteObject(bold_);
  }

  // Builds a scene on a fresh white host, paints it and writes area r.
  bool Shot(const std::string& name, const RECT& r, const std::function<void(HWND)>& build) {
    HWND host = CreateWindowEx(0, u"GalleryHost", u"", WS_VISIBLE, 0, 0, kW, kH, 0, 0, nullptr, nullptr);
    if (!host) return false;
    // This first pass paints the empty host, so its white background is done before build adds
    // anything. The second pass, after build, paints the new controls.
    Pump();
    build(host);
    Pump();
    const bool ok = Crop(r, (out_ / (name + ".png")).string());
    // The window goes before the caller's control objects do, since those are released when the
    // scene method moves on.
    DestroyWindow(host);
    // The scene methods ignore the returned value; a failure shows in the message and in a lower
    // count.
    if (ok)
      ++written_;
    else
      std::fprintf(stderr, "ulmix gallery: cannot write %s\n", (out_ / (name + ".png")).c_str());
    return ok;
  }

  void SoftkeyBars() {
    const WString labels[6] = {u"Pause",          u"Service",       u"System\nInfo",
                               u"Factory\nSetup", u"Reorg\nMemory", u"Restart"};
    auto bar = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t orientation, HWND host) {
      auto b = std::make_unique<CSoftkeyBar>(x, y, w, h, 6, orientation);
      b->SetFont(font_);
      b->SetButtonColours(GetSchemeColour(SOFTKEY1), GetSchemeColour(SOFTKEY2), GetSchemeColour(SOFTKEY3),
                          GetSchemeColour(SOFTKEY4));
      b->SetTextColour(GetSchemeColour(TEXT));
      for (int i = 0; i < 6; ++i) b->SetButtonText(i, labels[i]);
      b->Create(host);
      return b;
    };
    // Keeps the bar alive while Shot paints it. It is reset after each shot, so the vertical bar
    // is gone before the horizontal one is built.
    std::unique_ptr<CSoftkeyBar> keep;
    Shot("softkeys_vertical_6_buttons", RECT{0, 0, 86, 480},
         [&](HWND h) { keep = bar(0, 0, 86, 480, 1, h); });
    keep.reset();
    Shot("softkeys_horizontal_6_buttons", RECT{0, 0, 714, 44},
         [&](HWND h) { keep = bar(0, 0, 714, 44, 3, h); });
    keep.reset();
  }

  // One key in each of its states: raised, pressed, toggled, two lines of
  // text, and the power icon instead of text.
  void SoftkeyStates() {
    // Each row gives the end of a file name, the key's text and a function that puts the key into
    // its state. The function runs after the bar has been created.
    struct State {
      const char* name;
      const char16_t* text;
      std::function<void(CSoftkeyButton&)> set;
    } states[] = {
        {"raised", u"Pause", [](CSoftkeyButton&) {}},
        {"pressed", u"Pause", [](CSoftkeyButton& b) { b.pressed = true; }},
        {"toggled", u"Pause", [](CSoftkeyButton& b) { b.toggled = true; }},
        {"two_lines", u"Reorg\nMemory", [](CSoftkeyButton&) {}},
        {"with_image", u"",
         [](CSoftkeyButton& b) {
           b.SetImage(LoadImageFromResource(IDR_ICON_POWER), true);
           b.SetImageMode(1);
         }},
    };
    for (const State& st : states) {
      std::unique_ptr<CSoftkeyBar> bar;
      Shot(std::string("softkey_") + st.name, RECT{0, 0, 120, 44}, [&](HWND h) {
        // A bar with a single key, in the same orientation value 3 as the horizontal bar above.
        bar = std::make_unique<CSoftkeyBar>(0, 0, 120, 44, 1, 3);
        bar->SetFont(font_);
        bar->SetButtonColours(GetSchemeColour(SOFTKEY1), GetSchemeColour(SOFTKEY2), GetSchemeColour(SOFTKEY3),
                              GetSchemeColour(SOFTKEY4));
        bar->SetTextColour(GetSchemeColour(TEXT));
        bar->SetButtonText(0, st.text);
        bar->Create(h);
        st.set(*bar->GetButton(0));
        // Setting pressed or toggled is a plain assignment that asks for no repaint, so the key is
        // invalidated here and drawn in its new state by the next Pump.
        InvalidateRect(bar->GetButton(0)->GetHwnd(), nullptr, true);
      });
    }
  }

  void TextFormats() {
    // The flags are bits that add up, with the values of the DrawText formats: 0x5 is centred
    // (0x1) plus vertically centred (0x4), and 0x2A is single line (0x20) plus bottom (0x8) plus
    // right (0x2).
    struct F {
      const char* name;
      uint32_t flags;
      const char16_t* text;
    } formats[] = {
        {"left_top", 0x0, u"Left, top\nsecond line"},
        {"centre", 0x1, u"Centred\nsecond line"},
        {"right", 0x2, u"Right\nsecond line"},
        {"vertical_centre", 0x4, u"Vertically centred\nsecond line"},
        {"bottom", 0x8, u"Bottom\nsecond line"},
        {"centre_both_ways", 0x5, u"Centred both ways\nsecond line"},
        {"single_line_centred", 0x25, u"Single line, centred"},
        {"single_line_bottom_right", 0x2A, u"Single line, bottom right"},
    };
    for (const F& f : formats) {
      std::unique_ptr<CLabel> label;
      Shot(std::string("label_text_") + f.name, RECT{0, 0, 220, 70}, [&](HWND h) {
        label = std::make_unique<CLabel>(f.text, 0, 0, 220, 70, true);
        label->SetFont(font_);
        label->SetBackgroundColour(0xE5E5E5);
        label->marginLeft = label->marginRight = 4;
        label->SetTextFormat(f.flags);
        label->Create(h);
      });
    }
    std::unique_ptr<CLabel> title;
    Shot("label_text_title_bold_11pt", RECT{0, 0, 300, 30}, [&](HWND h) {
      title = std::make_unique<CLabel>(u"Ulmix Handheld Analyzer", 0, 0, 300, 30, false);
      title->SetFont(bold_);
      title->Create(h);
    });
  }

  void ProgressBars() {
    for (int32_t p : {0, 40, 100}) {
      std::unique_ptr<CProgressBar> bar;
      Shot("progress_bar_" + std::to_string(p) + "_percent", RECT{0, 0, 160, 20}, [&](HWND h) {
        bar = std::make_unique<CProgressBar>(0, 0, 160, 20, u"100 %");
        bar->SetFont(font_);
        bar->SetBarColour(0xFF0000);
        bar->Create(h);
        // The text and the bar length are set by separate calls from the same p, so the number
        // shown agrees with the bar. The "100 %" given at construction is replaced here.
        bar->SetText(Utf8ToWide(std::to_string(p) + " %"));
        bar->SetPercent(p);
      });
    }
  }

  void Gradients() {
    // Five angles, each without and with a solid part, make ten images.
    for (int32_t angle : {0, 45, 46, 90, -45}) {
      for (int32_t solid : {0, 87}) {
        // The minus sign is spelled out for the file name: -45 gives
        // gradient_minus45_degrees_no_solid_part.
        const std::string a = angle < 0 ? "minus" + std::to_string(-angle) : std::to_string(angle);
        Shot("gradient_" + a + "_degrees_" + (solid ? "solid_87_percent" : "no_solid_part"),
             RECT{0, 0, 120, 80}, [&](HWND h) {
               // Paints straight onto the host without a control. This holds because Shot has
               // already painted the background and nothing here invalidates the window, so the
               // second Pump has no reason to erase the gradient.
               HDC dc = GetDC(h);
               FillGradient(h, dc, RECT{0, 0, 120, 80}, 0xFF0000, 0x00D7FF, angle, solid);
               ReleaseDC(h, dc);
             });
      }
    }
  }

  void StatusTable() {
    std::unique_ptr<CTablePanel> table;
    // Owns the 16 labels (4 columns, 2 rows, a name and a value each). The table is given raw
    // pointers to them, so they must live until Shot has finished painting.
    std::vector<std::unique_ptr<CLabel>> cells;
    Shot("status_table_alternate_colours_selected_row", RECT{0, 0, 714, 40}, [&](HWND h) {
      table = std::make_unique<CTablePanel>(0, 0, 714, 40, 4, 2);
      table->SetBackgroundColourQuiet(GetSchemeColour(STATUSLINE_BG_DARK));
      table->SetAlternateColour(GetSchemeColour(STATUSLINE_BG_LIGHT));
      table->SetGridColour(GetSchemeColour(STATUSLINE_GRIDLINE));
      table->Create(h);
      const char16_t* names[4][2] = {
          {u"RBW", u"VBW"}, {u"Fcent", u"Span"}, {u"Ref", u"Att"}, {u"Marker", u"Delta"}};
      const char16_t* values[4][2] = {
          {u"30 kHz", u"10 kHz"}, {u"1.8 GHz", u"20 MHz"}, {u"-20 dBm", u"10 dB"}, {u"1.79 GHz", u"2.1 dB"}};
      for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 2; ++r) {
          // The first index is the column: c=1, r=0 pairs "Fcent" with "1.8 GHz". The labels start
          // at 0,0 and get their places from the table's layout.
          auto n = std::make_unique<CLabel>(names[c][r], 0, 0, 70, 17, false);
          auto v = std::make_unique<CLabel>(values[c][r], 0, 0, 90, 17, false);
          v->SetTextFormat(0x2);
          // The labels are children of the table's window, which is why the table is created
          // before this loop.
          n->Create(table->GetHwnd());
          v->Create(table->GetHwnd());
          table->SetCell(c, r, 0, n.get());
          table->SetCell(c, r, 1, v.get());
          cells.push_back(std::move(n));
          cells.push_back(std::move(v));
        }
      }
      table->SetFont(font_);  // lays out with the font applied to all cells
      table->SetTextColour(GetSchemeColour(TEXT));
      table->Layout(true, true);
      table->SetSelectedRow(0);
      table->Show();
    });
  }

  void HelpLine() {
    std::unique_ptr<CHelpLine> help;
    Shot("help_line", RECT{0, 0, 714, 22}, [&](HWND h) {
      help = std::make_unique<CHelpLine>(0, 0, 714, 22);
      help->SetFont(font_);
      help->SetBackgroundColour(GetSchemeColour(HELPLINE_BG));
      help->Create(h);
      help->SetPermanentText(u"Press Pause to stop the start, Restart to run the self test again");
    });
  }

  // An image of w x h with a frame and a diagonal, so scaling shows.
  static CImage* Pattern(int32_t w, int32_t h) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
    // The previous bitmap is kept to be put back at the end, because GDI does not allow an object
    // to be deleted while it is selected into a device context. The pen below is handled the same
    // way.
    HGDIOBJ old = SelectObject(dc, bmp);
    // A COLORREF has blue in its high byte and red in its low byte, so 0x00D7FF is a golden yellow
    // and the pen's 0xFF0000 is blue.
    HBRUSH fill = CreateSolidBrush(0x00D7FF);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, fill);
    HPEN pen = CreatePen(PS_SOLID, 2, 0xFF0000);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Rectangle fills its inside with the current brush; the null brush leaves the yellow fill
    // visible within the frame.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, w, h);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, w, h);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    // The image is taken while the bitmap is still selected, since the context's pixels are in
    // that bitmap. The caller gets the new image and has to hand it on or free it.
    CImage* image = CreateImageFromDc(dc, w, h);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteObject(fill);
    DeleteDC(dc);
    return image;
  }

  // The pattern is 250 x 77. One fitted label has half its width and the other has room for it at
  // full size, so the pair shows how fitting treats both cases.
  void ImageModes() {
    struct M {
      const char* name;
      int32_t w, h;
      std::function<void(CLabel&)> set;
    } modes[] = {
        {"fitted_250x77_in_125x80", 125, 80, [](CLabel& l) { l.SetImageFitted(true); }},
        {"fitted_250x77_in_250x80", 250, 80, [](CLabel& l) { l.SetImageFitted(true); }},
        {"stretched_250x77_to_200x120", 200, 120, [](CLabel& l) { l.SetImageStretched(true); }},
        {"at_position_10_20", 300, 120,
         [](CLabel& l) {
           l.SetImagePosition(10, 20);
           l.SetImageAtPosition(true);
         }},
        {"aligned_right_bottom", 300, 120, [](CLabel& l) { l.SetTextFormat(0x2 | 0x8); }},
        {"aligned_centre_with_text", 300, 120,
         [](CLabel& l) {
           // Together these make 0x25, the same format as the single_line_centred text sample.
           l.SetTextFormat(0x1 | 0x4 | 0x20);
           l.SetImageMode(2);
         }},
    };
    for (const M& m : modes) {
      std::unique_ptr<CLabel> label;
      Shot(std::string("label_image_") + m.name, RECT{0, 0, m.w, m.h}, [&](HWND h) {
        label = std::make_unique<CLabel>(u"Text over the image", 0, 0, m.w, m.h, true);
        label->SetFont(font_);
        label->SetBackgroundColour(0xE5E5E5);
        label->Create(h);
        label->SetImage(Pattern(250, 77), true);
        label->SetImageMode(1);
        // Runs last so that a row can override the image mode 1 set just above, as
        // aligned_centre_with_text does with mode 2.
        m.set(*label);
      });
    }
  }

  void ResourceImages() {
    const struct {
      uint32_t id;
      const char* name;
    } resources[] = {{IDR_ICON_ERROR, "resource_105_icon_error"},
                     {IDR_LOGO_WIDE, "resource_106_logo_wide"},
                     {IDR_ICON_OK, "resource_107_icon_ok"},
                     {IDR_ICON_POWER, "resource_108_icon_power"},
                     {IDR_LOGO_NARROW, "resource_109_logo_narrow"}};
    for (const auto& r : resources) {
      CImage* image = LoadImageFromResource(r.id);
      // The label and the cut-out take the image's own size, so a resource is shown without
      // scaling.
      const int32_t w = GetImageWidth(image), h = GetImageHeight(image);
      // A resource that is not there shows up as a width or height of 0 or less. The image has not
      // been given to a label yet, so it is freed here, and the loop goes on with the next
      // resource.
      if (w <= 0 || h <= 0) {
        std::fprintf(stderr, "ulmix gallery: resource %u is not in this program\n", unsigned(r.id));
        DestroyImage(image);
        delete image;
        continue;
      }
      std::unique_ptr<CLabel> label;
      Shot(r.name, RECT{0, 0, w, h}, [&](HWND host) {
        label = std::make_unique<CLabel>(0, 0, w, h, false);
        label->Create(host);
        label->SetImage(image, true);
        label->SetImageMode(1);
      });
    }
  }

  int Written() const { return written_; }

 private:
  std::filesystem::path out_;
  // font_ is the 8.5 point regular face for the controls; bold_ is the 11 point one, used for the
  // title label.
  HFONT font_, bold_;
  int written_ = 0;
};

int RunGallery(ulmix::Args& args) {
  const auto out = args.TakeOption("out");
  if (!out || out->empty()) return ulmix::UsageError("gallery", "--out DIR is required");
  ulmix::ApplyRoot(args);
  if (!args.Rest().empty()) return ulmix::UsageError("gallery", "unexpected argument " + args.Rest().front());
  std::error_code ec;
  std::filesystem::create_directories(*out, ec);
  // The error code of create_directories is not consulted; what counts is that the folder is there
  // afterwards, whether it was new or existed before.
  if (!std::filesystem::is_directory(*out)) {
    std::fprintf(stderr, "ulmix gallery: %s: cannot create the folder\n", out->c_str());
    return ulmix::kExitFailure;
  }
  if (!OpenDisplay(kW, kH, "headless")) {
    std::fprintf(stderr, "ulmix gallery: cannot open the headless display\n");
    return ulmix::kExitFailure;
  }
  // The scenes look up scheme colours and load images, so both of these have to be ready before
  // the first one.
  InitDefaultColourScheme();
  ImagingStartup();
  int written = 0;
  {
    // The block ends the Gallery, and with it deletes the fonts, while the display is still open.
    // The count is copied out first.
    Gallery g(*out);
    g.SoftkeyBars();
    g.SoftkeyStates();
    g.TextFormats();
    g.ProgressBars();
    g.Gradients();
    g.StatusTable();
    g.HelpLine();
    g.ImageModes();
    g.ResourceImages();
    written = g.Written();
  }
  ImagingShutdown();
  FreeColourScheme();
  CloseDisplay();
  std::printf("%d images written to %s\n", written, out->c_str());
  // One written image is enough for success. A run in which everything works writes 42, so a
  // smaller number means that some scenes failed or resources were missing.
  return written > 0 ? ulmix::kExitOk : ulmix::kExitFailure;
}

ulmix::Registration reg{"gallery",
                        "render the widget toolkit into PNG files",
                        kHelp,
                        RunGallery,
                        {ulmix::kRootOption, ulmix::Value("out")}};

}  // namespace
