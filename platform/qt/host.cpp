#include "platform/qt/host.h"

#include <QtGui/qguiapplication_platform.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "platform/errors.h"
#include "platform/qt/fonts.h"
#include "platform/qt/system.h"

// Named before X11's macro of the same name hides it.
static constexpr QEvent::Type kExposeEvent = QEvent::Expose;

// X11 after every Qt header: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The pictures are compiled into the static library; naming their
// initializer links them in.
static void register_assets() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  Q_INIT_RESOURCE(assets);
}

namespace kiosk {

namespace {

// The window whose load handler is the program's main loop: when the window
// system closes it, the program ends (its unload handler starts a fresh copy).
constexpr const char* kMainForm = "pail";

int px(float twips) {
  const float clamped = std::clamp(twips, -1.0e7f, 1.0e7f);
  return static_cast<int>(std::lround(clamped / kTwipsPerPixel));
}

QRect px_rect(float left, float top, float width, float height) {
  return QRect(px(left), px(top), std::max(0, px(width)), std::max(0, px(height)));
}

QColor qt_colour(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

QRect screen_rect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) throw PlatformError("no screen");
  return screen->geometry();
}

// Keeps a window off the taskbar and the pager. Before the window is mapped
// the state goes into its property, which Qt merges its own states into; the
// window manager drops that property when a window is withdrawn, possibly
// only after a quick hide and show has mapped it again, so once mapped the
// window also asks the window manager to add the states.
void skip_taskbar(QWidget& window, bool mapped) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) return;  // no X11: nothing to mark
  Display* display = x11->display();
  const ::Window id = static_cast<::Window>(window.winId());
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom skips[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                  XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
  if (!mapped) {
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(skips), 2);
  } else {
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = id;
    message.xclient.message_type = state;
    message.xclient.format = 32;
    message.xclient.data.l[0] = 1;  // add
    message.xclient.data.l[1] = static_cast<long>(skips[0]);
    message.xclient.data.l[2] = static_cast<long>(skips[1]);
    message.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
  }
  XFlush(display);
}

bool x_error = false;
int note_x_error(Display*, XErrorEvent*) {
  x_error = true;
  return 0;
}

// Whether a window of another program has the keyboard focus. A window that
// is shown then does not take the focus from it, as a program in the
// background cannot take the foreground on the system these windows come
// from (so the session's keystroke still reaches the session program).
// Asks the X server itself: the window manager's note of the active window
// lags behind a program that has just focused its own window.
bool another_program_has_focus() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) return false;
  Display* display = x11->display();
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const ::Window root = DefaultRootWindow(display);
  if (focus == None || focus == PointerRoot || focus == root) return false;

  // The focused window or the ancestor that the window manager manages (it
  // carries WM_STATE); none means the window manager's own window. Windows
  // may vanish meanwhile: an error means no program's window.
  const Atom wm_state = XInternAtom(display, "WM_STATE", False);
  XSync(display, False);
  x_error = false;
  auto* previous = XSetErrorHandler(note_x_error);
  ::Window client = 0;
  for (::Window w = focus; w != 0 && w != root && !x_error;) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, wm_state, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &left, &data) == Success &&
        type != None) {
      client = w;
    }
    if (data) XFree(data);
    if (client) break;
    ::Window up = 0, top = 0;
    ::Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, w, &top, &up, &children, &n)) break;
    if (children) XFree(children);
    w = up;
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  if (x_error || !client) return false;
  for (QWindow* mine : QGuiApplication::allWindows()) {
    if (mine->handle() && static_cast<::Window>(mine->winId()) == client) return false;
  }
  return true;
}

// Gives a window of ours the keyboard focus now, unless another program's
// window has it. The request carries the server's time from before that
// look, so the X server drops it if anybody has changed the focus since: a
// program that put up its window meanwhile keeps the focus. Uses a
// connection of its own, whose events nobody else reads.
void take_focus(QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  static Display* own =
      x11 && x11->display() ? XOpenDisplay(DisplayString(x11->display())) : nullptr;
  if (!own) {
    if (!another_program_has_focus()) window.activateWindow();
    return;
  }
  static const ::Window stamp = [] {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(own, DefaultRootWindow(own), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                         CopyFromParent, CWEventMask, &attributes);
  }();
  static const Atom stamp_atom = XInternAtom(own, "_KIOSK_FOCUS_TIME", False);
  // The time now: that of the change of a property of our own.
  XChangeProperty(own, stamp, stamp_atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  XIfEvent(
      own, &event,
      [](Display*, XEvent* e, XPointer) -> Bool {
        return e->type == PropertyNotify && e->xproperty.window == stamp;
      },
      nullptr);
  if (another_program_has_focus()) return;
  XSync(own, False);
  x_error = false;
  auto* previous = XSetErrorHandler(note_x_error);
  XSetInputFocus(own, static_cast<::Window>(window.winId()), RevertToParent, event.xproperty.time);
  XSync(own, False);
  XSetErrorHandler(previous);
}

// Shows every character of a text box as one mask character.
class MaskStyle : public QProxyStyle {
 public:
  explicit MaskStyle(QChar mask) : mask_(mask) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return mask_.unicode();
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }

 private:
  QChar mask_;
};

// Picture box and image: the picture at its natural size at the top-left
// corner; a picture box fills its back colour first. A click is a left-button
// release over the control.
class PictureControl : public QFrame {
 public:
  PictureControl(QWidget* parent, std::function<void()> on_click)
      : QFrame(parent), on_click_(std::move(on_click)) {}

  void set(QPixmap picture, std::optional<QColor> back, bool border) {
    picture_ = std::move(picture);
    back_ = back;
    setFrameStyle(border ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    update();
  }
  QSize picture_size() const { return picture_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter painter(this);
      if (back_) painter.fillRect(rect(), *back_);
      if (!picture_.isNull()) painter.drawPixmap(contentsRect().topLeft(), picture_);
    }
    QFrame::paintEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      on_click_();
  }

 private:
  std::function<void()> on_click_;
  QPixmap picture_;
  std::optional<QColor> back_;
};

// A button that Enter presses as well as Space, wherever it stands.
class ButtonControl : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

Qt::WindowFlags window_flags(const FormDesign& d) {
  Qt::WindowFlags flags = Qt::Window;
  if (d.border == BorderStyle::none) return flags | Qt::FramelessWindowHint;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (d.close_box) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (d.min_button) flags |= Qt::WindowMinimizeButtonHint;
  if (d.max_button) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

}  // namespace

// ---- FormWindow ------------------------------------------------------------

// The top-level widget of one loaded form. Its geometry is the form's client
// area; the window manager adds the frame around it.
class FormWindow : public QWidget {
 public:
  FormWindow(QtFormHost& host, Form& form)
      : QWidget(nullptr, window_flags(form.design_props())), host_(host), form_(&form) {
    const FormDesign& d = form.design_props();
    setObjectName(qt_text(form.name()));
    setAttribute(Qt::WA_QuitOnClose, false);
    back_ = qt_colour(d.back_color);
    picture_ = host.picture(d.picture);
    const QPixmap icon = host.picture(d.icon);
    if (!icon.isNull()) setWindowIcon(QIcon(icon));
    std::vector<std::pair<int, QWidget*>> focus_order;
    for (const auto& c : form.controls()) {
      QWidget* w = make_control(*c);
      if (!w) continue;
      controls_[c.get()] = w;
      if (w->focusPolicy() != Qt::NoFocus) focus_order.emplace_back(c->props().tab_index, w);
    }
    std::stable_sort(focus_order.begin(), focus_order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < focus_order.size(); ++i) {
      focus_order_.push_back(focus_order[i].second);
      if (i > 0) QWidget::setTabOrder(focus_order[i - 1].second, focus_order[i].second);
    }
    for (const auto& c : form.controls()) sync_control(*c);
    sync();
  }

  // The form was unloaded: nothing of this window reaches the model any more.
  void detach() {
    form_ = nullptr;
    controls_.clear();
    activate_when_exposed_ = false;
    hide();
  }

  void sync() {
    if (!form_) return;
    const FormDesign& d = form_->design_props();
    const FormState& s = form_->state();
    setWindowTitle(qt_text(s.caption));

    const bool full_screen =
        s.window_state == WindowState::maximized && d.border == BorderStyle::none;
    const QRect client = full_screen ? screen_rect()
                                     : px_rect(form_->client_left(), form_->client_top(),
                                               form_->client_width(), form_->client_height());
    // Only a change of the model moves or sizes the window, so a caption
    // change never undoes what the user did to a sizable window.
    if (client != client_) {
      client_ = client;
      if (d.border != BorderStyle::sizable) setFixedSize(client.size());
      setGeometry(client);
    }

    if (!s.visible) {
      shown_ = false;
      activate_when_exposed_ = false;
      state_ = s.window_state;
      if (isVisible()) hide();
      return;
    }
    const bool appearing = !shown_;
    if (appearing || s.window_state != state_) {
      shown_ = true;
      state_ = s.window_state;
      // An appearing window is mapped without the window manager's own
      // activation and takes the focus once it is on screen, if no other
      // program's window has taken it by then: the activation of a window
      // that is not mapped yet waits for the map, and a program started
      // right after this show may have put up its window first.
      activate_when_exposed_ =
          appearing && state_ != WindowState::minimized && !another_program_has_focus();
      setAttribute(Qt::WA_ShowWithoutActivating, appearing);
      if (appearing && !d.show_in_taskbar) skip_taskbar(*this, false);
      if (appearing && !focusWidget() && !focus_order_.empty()) focus_order_.front()->setFocus();
      if (state_ == WindowState::minimized) {
        showMinimized();
      } else if (state_ == WindowState::maximized && !full_screen) {
        showMaximized();
      } else {
        showNormal();
      }
      if (appearing && !d.show_in_taskbar) skip_taskbar(*this, true);
      if (appearing && state_ != WindowState::minimized) raise();
      if (QWindow* native = windowHandle(); native && !watching_) {
        native->installEventFilter(this);
        watching_ = true;
      }
    }
  }

  void sync_control(Control& c) {
    auto it = controls_.find(&c);
    if (it == controls_.end()) return;  // timers have no widget
    const ControlDesign& p = c.props();
    QWidget* w = it->second;
    const QRect place = px_rect(p.left, p.top, p.width, p.height);
    const QFont font = qt_font(p.font.value_or(form_->design_props().font));
    switch (p.kind) {
      case ControlKind::label: {
        auto* label = static_cast<QLabel*>(w);
        label->setText(qt_text(p.caption));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, qt_colour(p.fore_color));
        palette.setColor(QPalette::Window, qt_colour(p.back_color));
        label->setPalette(palette);
        label->setAutoFillBackground(!p.transparent);
        label->setFont(font);
        const Qt::Alignment h = p.alignment == Alignment::center  ? Qt::AlignHCenter
                                : p.alignment == Alignment::right ? Qt::AlignRight
                                                                  : Qt::AlignLeft;
        label->setAlignment(h | Qt::AlignTop);
        // A label of fixed size breaks its text into lines within its box;
        // one that sizes itself breaks only when told to.
        label->setWordWrap(!p.auto_size || p.word_wrap);
        label->setGeometry(place);
        if (p.auto_size) {
          if (p.word_wrap)
            label->resize(place.width(), label->heightForWidth(place.width()));
          else
            label->resize(label->sizeHint());
        }
        break;
      }
      case ControlKind::button: {
        auto* button = static_cast<QPushButton*>(w);
        button->setText(qt_text(p.caption));
        button->setFont(font);
        button->setGeometry(place);
        break;
      }
      case ControlKind::picture_box:
      case ControlKind::image: {
        auto* picture = static_cast<PictureControl*>(w);
        const bool box = p.kind == ControlKind::picture_box;
        picture->set(host_.picture(p.picture),
                     box ? std::optional<QColor>(qt_colour(p.back_color)) : std::nullopt,
                     box && p.border);
        picture->setGeometry(place);
        if (p.auto_size && !picture->picture_size().isEmpty())
          picture->resize(picture->picture_size() +
                          QSize(2 * picture->frameWidth(), 2 * picture->frameWidth()));
        break;
      }
      case ControlKind::text_box: {
        auto* edit = static_cast<QLineEdit*>(w);
        const QString text = qt_text(p.caption);
        if (edit->text() != text) edit->setText(text);  // keeps the cursor while typing
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, qt_colour(p.fore_color));
        palette.setColor(QPalette::Base, qt_colour(p.back_color));
        edit->setPalette(palette);
        edit->setFont(font);
        edit->setGeometry(place);
        break;
      }
      case ControlKind::timer:
        break;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == kExposeEvent && activate_when_exposed_ && watched == windowHandle() &&
        windowHandle()->isExposed()) {
      activate_when_exposed_ = false;
      take_focus(*this);
    }
    return QWidget::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), back_);
    if (!picture_.isNull()) painter.drawPixmap(0, 0, picture_);
  }

  // A close request of the window system unloads the form instead.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Form* form = form_;
    if (!form) return;
    const bool main_form = form->name() == kMainForm;
    host_.run_handler([form] { form->unload(); });
    if (main_form) host_.end_program();
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // The active window stands in front of the other windows of its layer
    // (openbox restacks a full-screen window that loses the focus above the
    // window that took it).
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) raise();
    // The user minimized or restored the window from outside (taskbar, window
    // menu): the form's window state follows, so a later show keeps it.
    if (event->type() != QEvent::WindowStateChange || !form_ || !shown_) return;
    const bool minimized = windowState().testFlag(Qt::WindowMinimized);
    if (minimized == (state_ == WindowState::minimized)) return;
    Form* form = form_;
    const WindowState now = minimized ? WindowState::minimized
                                      : (form->design_props().window_state == WindowState::maximized
                                             ? WindowState::maximized
                                             : WindowState::normal);
    state_ = now;
    host_.run_handler([form, now] { form->set_window_state(now); });
  }

 private:
  // Runs a control's event if this window still shows a loaded form.
  std::function<void()> event_of(Control& c, void (*run)(Control&)) {
    return [this, control = &c, run] {
      if (!form_) return;
      host_.run_handler([control, run] { run(*control); });
    };
  }

  QWidget* make_control(Control& c) {
    const ControlDesign& p = c.props();
    QWidget* w = nullptr;
    switch (p.kind) {
      case ControlKind::label: {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        w = label;
        break;
      }
      case ControlKind::button: {
        auto* button = new ButtonControl(this);
        QObject::connect(button, &QPushButton::clicked,
                         event_of(c, [](Control& control) { control.click(); }));
        w = button;
        break;
      }
      case ControlKind::picture_box:
      case ControlKind::image: {
        auto* picture =
            new PictureControl(this, event_of(c, [](Control& control) { control.click(); }));
        picture->setFocusPolicy(p.kind == ControlKind::picture_box ? Qt::StrongFocus : Qt::NoFocus);
        w = picture;
        break;
      }
      case ControlKind::text_box: {
        auto* edit = new QLineEdit(this);
        if (p.password_char) {
          edit->setEchoMode(QLineEdit::Password);
          auto* style = new MaskStyle(QChar::fromLatin1(p.password_char));
          style->setParent(edit);
          edit->setStyle(style);
        }
        // Only the user's edits: the model's own changes raise its event itself.
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [this, control = &c](const QString& t) {
                           if (!form_) return;
                           const std::string text = t.toStdString();
                           host_.run_handler([control, text] { control->set_text(text); });
                         });
        w = edit;
        break;
      }
      case ControlKind::timer:
        return nullptr;
    }
    w->setObjectName(qt_text(p.name));
    return w;
  }

  QtFormHost& host_;
  Form* form_;
  QColor back_;
  QPixmap picture_;
  std::map<const Control*, QWidget*> controls_;
  std::vector<QWidget*> focus_order_;
  QRect client_;  // as last applied
  bool shown_ = false;
  bool activate_when_exposed_ = false;
  bool watching_ = false;  // the native window's events
  WindowState state_ = WindowState::normal;
};

// ---- QtFormHost ------------------------------------------------------------

QtFormHost::QtFormHost() { register_assets(); }

QtFormHost::~QtFormHost() {
  windows_.clear();
  closed_.clear();
}

void QtFormHost::attach(Forms& forms) { forms_ = &forms; }

FormWindow* QtFormHost::window_of(const Form& form) const {
  auto it = windows_.find(&form);
  if (it == windows_.end()) throw PlatformError("form " + form.name() + " has no window");
  return it->second.get();
}

QWidget* QtFormHost::window(const Form& form) const {
  auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second.get();
}

void QtFormHost::created(Form& form) {
  if (windows_.count(&form)) destroyed(form);
  windows_[&form] = std::make_unique<FormWindow>(*this, form);
}

void QtFormHost::destroyed(Form& form) {
  auto it = windows_.find(&form);
  if (it == windows_.end()) return;
  std::unique_ptr<FormWindow> window = std::move(it->second);
  windows_.erase(it);
  window->detach();
  closed_.push_back(std::move(window));
  // The window may be the one whose event is running now: delete it later.
  if (handler_depth_ == 0)
    delete_closed_windows();
  else
    QTimer::singleShot(0, &context_, [this] { delete_closed_windows(); });
}

void QtFormHost::delete_closed_windows() {
  if (handler_depth_ > 0) {
    QTimer::singleShot(0, &context_, [this] { delete_closed_windows(); });
    return;
  }
  closed_.clear();
}

void QtFormHost::form_changed(Form& form) { window_of(form)->sync(); }

void QtFormHost::control_changed(Form& form, Control& control) {
  window_of(form)->sync_control(control);
}

void QtFormHost::set_topmost(Form& form) {
  FormWindow* window = window_of(form);
  const Qt::WindowFlags flags = window->windowFlags() | Qt::WindowStaysOnTopHint;
  if (window->windowFlags() != flags) {
    if (QWindow* native = window->windowHandle()) {
      // Changed on the native window directly: QWidget::setWindowFlags would
      // hide the window and map it anew.
      window->overrideWindowFlags(flags);
      native->setFlags(flags);
    } else {
      window->setWindowFlags(flags);
    }
  }
  window->raise();
}

float QtFormHost::screen_width() { return screen_rect().width() * kTwipsPerPixel; }
float QtFormHost::screen_height() { return screen_rect().height() * kTwipsPerPixel; }

// The program ends right after this: the message stays on screen, above
// every window, until the operator has closed it. (Its callers have written
// it to stderr already.)
void QtFormHost::report_failure(const std::string& message) {
  QtSystem::note_failure();
  if (!qGuiApp) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Kiosk"), qt_text(message), QMessageBox::Ok,
                  nullptr,
                  Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
  box.exec();  // application modal
}

void QtFormHost::run_handler(const std::function<void()>& handler) {
  ++handler_depth_;
  std::optional<std::string> failure;
  try {
    if (forms_)
      forms_->dispatch(handler);
    else
      handler();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  --handler_depth_;
  if (!failure) return;
  const std::string message = "The kiosk stopped: " + *failure;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  try {
    report_failure(message);
  } catch (...) {
  }
  end_program();
}

void QtFormHost::end_program() {
  if (forms_) forms_->platform().system.end_program();
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

QPixmap QtFormHost::picture(const std::string& file_name) {
  if (file_name.empty()) return {};
  auto it = pictures_.find(file_name);
  if (it != pictures_.end()) return it->second;
  const QString path = QStringLiteral(":/assets/") + qt_text(file_name);
  QPixmap pixmap;
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QSvgRenderer svg(path);
    if (svg.isValid() && !svg.defaultSize().isEmpty()) {
      pixmap = QPixmap(svg.defaultSize());
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      svg.render(&painter);
    }
  } else {
    pixmap.load(path);
  }
  pictures_[file_name] = pixmap;
  return pixmap;
}

}  // namespace kiosk
