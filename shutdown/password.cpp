#include "shutdown/password.h"

#include "platform/errors.h"

namespace kiosk {

namespace {

constexpr const char* kPasswordFile = "passwords.txt";

// The lines of a text file, each without its line end (LF or CR LF) and the
// blanks and tabs around it.
std::vector<std::string> trimmed_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    lines.push_back(first == std::string::npos ? "" : line.substr(first, last - first + 1));
    pos = end + 1;
  }
  return lines;
}

}  // namespace

const std::vector<std::string>& Password::built_in_hashes() {
  // yescrypt at cost 4, as `mkpasswd -m yescrypt -R 4` makes them.
  static const std::vector<std::string> hashes = {
      "$y$j8T$hWrcFMmmNwOfsWTIkYibj1$6o2FJyUlNRtoUhXqZ9faQLwU0joPhA4wUjW6xqdS970",
      "$y$j8T$UTZgxG9QoL42AZzZjeID11$MlhH/qCKn47/NsPPyLvMqgDUEWc6SgtlfZ/yuT3ezpD",
  };
  return hashes;
}

FormDesign Password::design() {
  return FormDesign{.caption = "password",
                    .border = BorderStyle::sizable,
                    .close_box = true,
                    .min_button = false,
                    .max_button = false,
                    .show_in_taskbar = true,
                    .client_left = 6030,
                    .client_top = 6045,
                    .client_width = 3525,
                    .client_height = 1095,
                    .back_color = palette::kDarkRed,
                    .controls = {
                        {.name = "Timer1",
                         .kind = ControlKind::timer,
                         .interval_ms = 30000,
                         .enabled = true,
                         .on_timer = [this] { Timer1_Timer(); }},
                        {.name = "Text1",
                         .kind = ControlKind::text_box,
                         .left = 360,
                         .top = 480,
                         .width = 2775,
                         .height = 375,
                         .caption = "",
                         .fore_color = palette::kBlack,
                         .back_color = palette::kWhite,
                         .password_char = '*',
                         .tab_index = 0,
                         .on_change = [this] { Text1_Change(); }},
                        {.name = "Label1",
                         .kind = ControlKind::label,
                         .left = 360,
                         .top = 120,
                         .width = 2775,
                         .height = 255,
                         .caption = "Please enter a password to shut down",
                         .fore_color = palette::kWhite,
                         .back_color = palette::kDarkRed,
                         .tab_index = 1},
                    }};
}

// The 30 seconds run from the load. The accepted passwords are read here, so
// that a changed passwords.txt counts from the window's next opening.
void Password::form_load() {
  control("Timer1").set_enabled(true);
  read_accepted_passwords();
}

void Password::Timer1_Timer() { unload(); }

void Password::form_unload() {
  hide();
  control("Timer1").set_enabled(false);
}

// Every change of the text: an accepted password, exact to the character,
// starts the exit helper. Anything else does nothing visible. Each
// accepted hash is checked, so the time taken tells nothing.
void Password::Text1_Change() {
  skip_on_failure([&] {
    const std::string& typed = control("Text1").text();
    bool accepted = false;
    for (const std::string& hash : accepted_)
      accepted = platform().hashes.matches(typed, hash) || accepted;
    if (accepted)
      platform().programs.start(platform().system.program_dir() + "\\dolbran.exe", "DOS",
                                WindowStyle::hidden);
  });
}

void Password::read_accepted_passwords() {
  const std::string path = platform().system.program_dir() + "\\" + kPasswordFile;
  accepted_.clear();
  std::string content;
  try {
    content = platform().files.read_whole(path);
  } catch (const PlatformError&) {
    bool exists = true;
    try {
      platform().files.last_change(path);
    } catch (const PlatformError&) {
      exists = false;
    }
    if (!exists) {
      accepted_ = built_in_hashes();
      tell("");
      return;
    }
    // Falling back to the built-in passwords would undo the operator's change.
    tell(std::string(kPasswordFile) + " cannot be read: no password is accepted");
    return;
  }
  std::string broken;
  const std::vector<std::string> lines = trimmed_lines(content);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (platform().hashes.valid(lines[i])) {
      accepted_.push_back(lines[i]);
    } else {
      // The line itself is never told: it may be a password written in the clear.
      broken += (broken.empty() ? "" : ", ") + std::to_string(i + 1);
    }
  }
  if (!broken.empty())
    tell(std::string(kPasswordFile) + " line " + broken +
         " ignored: not a yescrypt or SHA-512 hash as mkpasswd makes it");
  else if (accepted_.empty())
    tell(std::string(kPasswordFile) + " holds no password: no password is accepted");
  else
    tell("");
}

// Tells a problem with passwords.txt once, and its end; `problem` empty: none.
void Password::tell(const std::string& problem) {
  if (problem == told_) return;
  if (!told_.empty()) platform().diagnostics.cleared(told_);
  told_ = problem;
  if (!problem.empty()) platform().diagnostics.problem(problem, problem);
}

}  // namespace kiosk
