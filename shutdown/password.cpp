#include "shutdown/password.h"

#include <string_view>

#include "platform/errors.h"
#include "platform/item_file.h"

namespace kiosk {

namespace {

constexpr const char* kPasswordFile = "passwords.txt";

// The lines of passwords.txt without the blanks and tabs around them; no
// more than `most` of them. Editors of other systems end lines with CR LF or
// CR, and Notepad writes a UTF-8 byte-order mark before the first line.
std::vector<std::string> trimmed_lines(std::string_view text, size_t most) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string> lines = split_lines(text, most);
  for (std::string& line : lines) {
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t");
    line = first == std::string::npos ? "" : line.substr(first, last - first + 1);
  }
  return lines;
}

const std::string kTooLong = std::string(kPasswordFile) + " has more than " +
                             std::to_string(Password::kMostLines) +
                             " lines: the lines after them are ignored";

}  // namespace

// The passwords that one load of the window accepts. Whether each line of
// passwords.txt is a whole hash is found by hashing, so it is found beside the
// event loop at the first check of a typed text; after the load only that
// work touches this.
struct Password::Accepted {
  std::vector<std::pair<size_t, std::string>> unchecked;  // line number, line
  std::vector<std::string> hashes;
  std::string problem;  // with passwords.txt, as far as it is known

  // Whether `typed` hashes to an accepted hash. Each accepted hash is
  // checked, so the time taken tells nothing.
  bool accepts(const std::string& typed, PasswordHashes& check) {
    if (!unchecked.empty()) {
      std::string broken;
      for (const auto& [number, line] : unchecked) {
        if (check.valid(line))
          hashes.push_back(line);
        else  // the line itself is never told: it may be a password written in the clear
          broken += (broken.empty() ? "" : ", ") + std::to_string(number);
      }
      unchecked.clear();
      if (!broken.empty())
        problem = std::string(kPasswordFile) + " line " + broken +
                  " ignored: not a yescrypt or SHA-512 hash as mkpasswd makes it";
      else if (hashes.empty())
        problem = std::string(kPasswordFile) + " holds no password: no password is accepted";
    }
    bool accepted = false;
    for (const std::string& hash : hashes) accepted = check.matches(typed, hash) || accepted;
    return accepted;
  }
};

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
// that a changed passwords.txt counts from the window's next opening; nothing
// is hashed, so that loading the window unseen costs nothing.
void Password::form_load() {
  control("Timer1").set_enabled(true);
  ++check_;  // no check of an earlier load counts any more
  read_accepted_passwords();
}

void Password::Timer1_Timer() { unload(); }

void Password::form_unload() {
  hide();
  control("Timer1").set_enabled(false);
}

// Every change of the text asks for a check of the whole text beside the
// event loop. A check still waiting when the next change comes is dropped:
// the newest text is always checked.
void Password::Text1_Change() {
  const uint64_t check = ++check_;
  skip_on_failure([&] {
    platform().loop.beside([this, check, accepted = accepted_, typed = control("Text1").text(),
                            &hashes = platform().hashes] {
      const bool match = accepted->accepts(typed, hashes);
      return [this, check, match, problem = accepted->problem] { checked(check, match, problem); };
    });
  });
}

// A check's result, back on the event loop. An accepted password starts the
// exit helper only while the window shows the text that was checked: not
// after the text changed, nor after the window closed or a paid session hid
// it, so a late result never shuts the kiosk down behind anyone's back.
void Password::checked(uint64_t check, bool accepted, const std::string& problem) {
  if (check != check_) return;
  tell(problem);
  if (!accepted || !loaded() || !state().visible) return;
  skip_on_failure([&] {
    platform().programs.start(program_file(platform().system, "dolbran.exe"), "DOS",
                              WindowStyle::hidden);
  });
}

void Password::read_accepted_passwords() {
  const std::string path = program_file(platform().system, kPasswordFile);
  accepted_ = std::make_shared<Accepted>();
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
    platform().diagnostics.cleared(kTooLong);
    if (!exists) {
      accepted_->hashes = built_in_hashes();
      tell("");
      return;
    }
    // Falling back to the built-in passwords would undo the operator's change.
    accepted_->problem = std::string(kPasswordFile) + " cannot be read: no password is accepted";
    tell(accepted_->problem);
    return;
  }
  const std::vector<std::string> lines = trimmed_lines(content, kMostLines + 1);
  if (lines.size() > kMostLines)
    platform().diagnostics.problem(kTooLong, kTooLong);
  else
    platform().diagnostics.cleared(kTooLong);
  for (size_t i = 0; i < lines.size() && i < kMostLines; ++i)
    if (!lines[i].empty()) accepted_->unchecked.emplace_back(i + 1, lines[i]);
  if (accepted_->unchecked.empty()) {
    accepted_->problem = std::string(kPasswordFile) + " holds no password: no password is accepted";
    tell(accepted_->problem);
  }
}

// Tells a problem with passwords.txt once, and its end; `problem` empty: none.
void Password::tell(const std::string& problem) {
  if (problem == told_) return;
  if (!told_.empty()) platform().diagnostics.cleared(told_);
  told_ = problem;
  if (!problem.empty()) platform().diagnostics.problem(problem, problem);
}

}  // namespace kiosk
