#include "platform/qt/host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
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
#include "platform/qt/colours.h"
#include "platform/qt/controls.h"
#include "platform/qt/fonts.h"
#include "platform/qt/system.h"
#include "platform/qt/taskbar_button.h"
#include "platform/qt/window_manager.h"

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

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

QRect screen_rect() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) throw PlatformError("no screen");
  return screen->geometry();
}

Qt::WindowFlags window_flags(const FormDesign& d) {
  Qt::WindowFlags flags = Qt::Window;
  if (d.border == BorderStyle::none) return flags | Qt::FramelessWindowHint;
  if (drawn_by_host(d)) return flags | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (d.close_box) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (d.min_button) flags |= Qt::WindowMinimizeButtonHint;
  if (d.max_button) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

}  // namespace

// ---- FormWindow ------------------------------------------------------------

// The top-level widget of one loaded form. Its geometry is the form's client
// area, and the window manager adds the frame around it; or, for a window
// that the host draws whole, the frame with the client area inside. The
// controls stand in a child of the client area's size, which clips them.
class FormWindow : public QWidget {
 public:
  FormWindow(QtFormHost& host, Form& form)
      : QWidget(nullptr, window_flags(form.design_props())), host_(host), form_(&form) {
    const FormDesign& d = form.design_props();
    if (drawn_by_host(d))
      frame_ = QMargins(px(kFrameBorder), px(kFrameBorder + kCaptionHeight), px(kFrameBorder),
                        px(kFrameBorder));
    setObjectName(qt_text(form.name()));
    setAttribute(Qt::WA_QuitOnClose, false);
    client_area_ = new QWidget(this);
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
    const bool was_shown = shown_;
    form_ = nullptr;
    controls_.clear();
    shown_ = false;
    activate_when_exposed_ = false;
    host_.keeper_.stop_keeping_above(*this);
    if (button_) host_.hide_taskbar_button(*button_);
    if (was_shown) host_.window_going();
    hide();
  }

  // A show of the visible window: to the front, and the focus unless another
  // program has it (or whoever has it, as the design says).
  void bring_to_front() {
    if (!form_ || !shown_ || state_ == WindowState::minimized) return;
    raise();
    fronted_ = host_.came_to_front();
    host_.keeper_.take_focus(*this, always_takes_focus());
  }

  // When this window last came to the front of ours; 0 while it is not shown.
  uint64_t fronted() const { return shown_ && state_ != WindowState::minimized ? fronted_ : 0; }

  // A window of ours in front of this one goes (the password window closes):
  // the keys typed then are for this one, if its design takes them whoever
  // has the focus. Taken before the other window goes, so that the window
  // manager, which would hand the focus on to a program behind, never sees
  // a focused window go.
  void window_in_front_going() {
    if (always_takes_focus() && fronted() != 0) host_.keeper_.take_focus(*this, true);
  }

  void sync() {
    if (!form_) return;
    const FormDesign& d = form_->design_props();
    const FormState& s = form_->state();
    if (windowTitle() != qt_text(s.caption)) {
      setWindowTitle(qt_text(s.caption));
      if (drawn_by_host(d)) update(QRect(0, 0, width(), frame_.top()));
    }
    sync_taskbar_button();

    const bool full_screen =
        s.window_state == WindowState::maximized && d.border == BorderStyle::none;
    const QRect client = full_screen ? screen_rect()
                                     : px_rect(form_->client_left(), form_->client_top(),
                                               form_->client_width(), form_->client_height());
    // Only a change of the model moves or sizes the window, so a caption
    // change never undoes what the user did to a sizable window.
    if (client != client_) {
      client_ = client;
      const QRect outer = client.marginsAdded(frame_);
      if (d.border != BorderStyle::sizable) setFixedSize(outer.size());
      setGeometry(outer);
      place_client_area();
    }

    // No window manager minimizes a window that the host draws: it goes
    // away until it is restored.
    const bool gone = !s.visible || (drawn_by_host(d) && s.window_state == WindowState::minimized);
    if (gone) {
      const bool was_shown = shown_;
      shown_ = false;
      activate_when_exposed_ = false;
      state_ = s.window_state;
      host_.keeper_.stop_keeping_above(*this);
      if (was_shown) host_.window_going();
      if (isVisible()) hide();
      return;
    }
    const bool appearing = !shown_;
    if (appearing || s.window_state != state_) {
      shown_ = true;
      state_ = s.window_state;
      // An appearing window is mapped without the window manager's own
      // activation and takes the focus once it is on screen, if no other
      // program's window has taken it by then (or whoever has it, as the
      // design says): the activation of a window that is not mapped yet
      // waits for the map, and a program started right after this show may
      // have put up its window first.
      activate_when_exposed_ = appearing && state_ != WindowState::minimized &&
                               (d.always_takes_focus || !host_.keeper_.another_program_has_focus());
      if (appearing && state_ != WindowState::minimized) fronted_ = host_.came_to_front();
      setAttribute(Qt::WA_ShowWithoutActivating, appearing);
      if (appearing && !d.show_in_taskbar) host_.keeper_.skip_taskbar(*this, false);
      if (appearing) host_.keeper_.set_motif_hints(*this, d);
      if (appearing && !focusWidget() && !focus_order_.empty()) focus_order_.front()->setFocus();
      if (state_ == WindowState::minimized) {
        showMinimized();
      } else if (state_ == WindowState::maximized && !full_screen) {
        showMaximized();
      } else {
        showNormal();
      }
      if (appearing && !d.show_in_taskbar) host_.keeper_.skip_taskbar(*this, true);
      if (appearing && state_ != WindowState::minimized) raise();
      if (drawn_by_host(d)) host_.keeper_.keep_above(*this);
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
        auto* label = static_cast<LabelControl*>(w);
        label->setText(qt_text(p.caption));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, qt_colour(p.fore_color));
        palette.setColor(QPalette::Window, qt_colour(p.back_color));
        label->setPalette(palette);
        label->setAutoFillBackground(!p.transparent);
        const Qt::Alignment h = p.alignment == Alignment::center  ? Qt::AlignHCenter
                                : p.alignment == Alignment::right ? Qt::AlignRight
                                                                  : Qt::AlignLeft;
        label->setAlignment(h | Qt::AlignTop);
        // A label of fixed size breaks its text into lines within its box;
        // one that sizes itself breaks only when told to.
        label->setWordWrap(!p.auto_size || p.word_wrap);
        label->set_design_font(font, !p.auto_size);
        label->setGeometry(place);
        if (p.auto_size) {
          if (p.word_wrap)
            label->resize(place.width(), label->heightForWidth(place.width()));
          else
            label->resize(label->sizeHint());
        }
        label->fit();  // a hidden label is told of its new size only when shown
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
    if (event->type() == QEvent::Expose && activate_when_exposed_ && watched == windowHandle() &&
        windowHandle()->isExposed()) {
      activate_when_exposed_ = false;
      host_.keeper_.take_focus(*this, always_takes_focus());
    }
    return QWidget::eventFilter(watched, event);
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place_client_area();  // the user sized the window
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!frame_.isNull()) paint_frame(painter);
    const QRect client = rect().marginsRemoved(frame_);
    painter.fillRect(client, back_);
    if (!picture_.isNull()) painter.drawPixmap(client.topLeft(), picture_);
  }

  // A close request of the window system unloads the form instead; a window
  // designed without a close box refuses it.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Form* form = form_;
    if (!form || !form->design_props().close_box) return;
    const bool main_form = form->name() == kMainForm;
    host_.run_handler([form] { form->unload(); });
    if (main_form) host_.end_program();
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // The active window stands in front of the other windows of its layer
    // (openbox restacks a full-screen window that loses the focus above the
    // window that took it).
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
      raise();
      fronted_ = host_.came_to_front();
    }
    // The user minimized or restored the window from outside (taskbar, window
    // menu): the form's window state follows, so a later show keeps it.
    if (event->type() != QEvent::WindowStateChange || !form_ || !shown_) return;
    const bool minimized = windowState().testFlag(Qt::WindowMinimized);
    if (minimized == (state_ == WindowState::minimized)) return;
    Form* form = form_;
    const WindowState now = minimized ? WindowState::minimized : restored_state();
    state_ = now;
    host_.run_handler([form, now] { form->set_window_state(now); });
  }

 private:
  bool always_takes_focus() const { return form_ && form_->design_props().always_takes_focus; }

  // The state that a restore gives the window, as its design has it.
  WindowState restored_state() const {
    return form_->design_props().window_state == WindowState::maximized ? WindowState::maximized
                                                                        : WindowState::normal;
  }

  // No taskbar on the kiosk desktop, and no window manager to minimize a
  // window that the host draws: shown and minimized, such a window leaves a
  // button of its own on screen, as a taskbar would show it, with its icon
  // and the caption that the window would carry.
  void sync_taskbar_button() {
    const FormDesign& d = form_->design_props();
    const FormState& s = form_->state();
    const bool wanted = s.visible && s.window_state == WindowState::minimized && drawn_by_host(d) &&
                        d.show_in_taskbar;
    if (!wanted) {
      if (button_) host_.hide_taskbar_button(*button_);
      return;
    }
    if (!button_) button_ = std::make_unique<TaskbarButton>([this] { restore(); });
    button_->set(host_.picture(d.icon), windowTitle());
    host_.show_taskbar_button(*button_);
  }

  // A click on the taskbar button: the window comes back through the model,
  // as a restore from outside does, and the button goes with the change.
  void restore() {
    if (!form_) return;
    Form* form = form_;
    const WindowState now = restored_state();
    host_.run_handler([form, now] { form->set_window_state(now); });
  }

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
        w = new LabelControl(client_area_);
        break;
      }
      case ControlKind::button: {
        auto* button = new ButtonControl(client_area_);
        QObject::connect(button, &QPushButton::clicked,
                         event_of(c, [](Control& control) { control.click(); }));
        w = button;
        break;
      }
      case ControlKind::picture_box:
      case ControlKind::image: {
        auto* picture = new PictureControl(client_area_,
                                           event_of(c, [](Control& control) { control.click(); }));
        picture->setFocusPolicy(p.kind == ControlKind::picture_box ? Qt::StrongFocus : Qt::NoFocus);
        w = picture;
        break;
      }
      case ControlKind::text_box: {
        auto* edit = new QLineEdit(client_area_);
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

  void place_client_area() { client_area_->setGeometry(rect().marginsRemoved(frame_)); }

  QtFormHost& host_;
  Form* form_;
  QWidget* client_area_ = nullptr;  // parent of the controls
  QColor back_;
  QPixmap picture_;
  std::map<const Control*, QWidget*> controls_;
  std::vector<QWidget*> focus_order_;
  // The title bar and border of a window that the host draws: grey raised
  // edges and a dark blue bar with the caption in white.
  void paint_frame(QPainter& painter) {
    const QRect outer = rect();
    painter.fillRect(outer, qt_colour(palette::kLightGrey));
    painter.setPen(qt_colour(palette::kWhite));
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(qt_colour(palette::kDarkGrey));
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    const QRect bar(frame_.left(), frame_.left(), outer.width() - frame_.left() - frame_.right(),
                    frame_.top() - frame_.left() - 1);
    painter.fillRect(bar, qt_colour(palette::kNavy));
    QFont caption = qt_font(Font{.bold = true});
    painter.setFont(caption);
    painter.setPen(qt_colour(palette::kWhite));
    painter.drawText(
        bar.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        painter.fontMetrics().elidedText(windowTitle(), Qt::ElideRight, bar.width() - 4));
  }

  QMargins frame_;  // drawn by the host; none when the window manager draws it
  QRect client_;    // as last applied
  bool shown_ = false;
  bool activate_when_exposed_ = false;
  uint64_t fronted_ = 0;   // see fronted()
  bool watching_ = false;  // the native window's events
  WindowState state_ = WindowState::normal;
  std::unique_ptr<TaskbarButton> button_;  // made at the first minimize
};

// ---- QtFormHost ------------------------------------------------------------

QtFormHost::QtFormHost(X11& x11) : keeper_(x11) { register_assets(); }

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

// Kept above like the windows that the host draws: a full-screen program
// never covers the way back to a minimized one.
void QtFormHost::show_taskbar_button(TaskbarButton& button) {
  if (std::find(buttons_.begin(), buttons_.end(), &button) != buttons_.end()) return;
  buttons_.emplace_back(&button);
  place_taskbar_buttons();
  button.show();
  keeper_.keep_above(button);
}

void QtFormHost::hide_taskbar_button(TaskbarButton& button) {
  auto it = std::find(buttons_.begin(), buttons_.end(), &button);
  if (it == buttons_.end()) return;
  buttons_.erase(it);
  keeper_.stop_keeping_above(button);
  button.hide();
  place_taskbar_buttons();
}

void QtFormHost::place_taskbar_buttons() {
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), nullptr), buttons_.end());
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  for (size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setGeometry(TaskbarButton::place(screen->geometry(), static_cast<int>(i)));
}

void QtFormHost::control_changed(Form& form, Control& control) {
  window_of(form)->sync_control(control);
}

void QtFormHost::shown_again(Form& form) { window_of(form)->bring_to_front(); }

uint64_t QtFormHost::came_to_front() { return ++fronts_; }

// The window of ours that came to the front last is in front of the others.
void QtFormHost::window_going() {
  FormWindow* front = nullptr;
  for (const auto& [form, window] : windows_) {
    if (window->fronted() > (front ? front->fronted() : 0)) front = window.get();
  }
  if (front) front->window_in_front_going();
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
    // Qt writes its own hints with the flags.
    if (window->windowHandle()) keeper_.set_motif_hints(*window, form.design_props());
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
  report_stop(this, *failure);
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
