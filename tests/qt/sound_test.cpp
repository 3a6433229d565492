// The real sound player against a real sound server: the private PulseAudio
// server with a null output that scripts/with-x.sh starts (PULSE_SERVER).
// What a played file sends is recorded from its stream on that server.

#include "platform/qt/sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/drive_c.h"
#include "platform/qt/system.h"
#include "tests/qt/support.h"

namespace kiosk {
namespace {

namespace fs = std::filesystem;

void put_u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

constexpr uint32_t kRate = 22050;

// Mono 16-bit samples at 22050 Hz: a 440 Hz tone at the given amplitude (0 is
// silence), `seconds` long.
std::string tone(double seconds, int amplitude = 16000) {
  std::string samples;
  const int count = static_cast<int>(seconds * kRate);
  for (int i = 0; i < count; ++i)
    put_u16(samples, static_cast<uint16_t>(
                         static_cast<int16_t>(amplitude * std::sin(2 * M_PI * 440 * i / kRate))));
  return samples;
}

// A mono file at 22050 Hz of the given samples.
std::string wav_of(const std::string& samples, uint16_t format_tag = 1, uint16_t bits = 16) {
  std::string wav = "RIFF";
  put_u32(wav, 36 + static_cast<uint32_t>(samples.size()));
  wav += "WAVEfmt ";
  put_u32(wav, 16);
  put_u16(wav, format_tag);
  put_u16(wav, 1);
  put_u32(wav, kRate);
  put_u32(wav, kRate * bits / 8);
  put_u16(wav, bits / 8);
  put_u16(wav, bits);
  wav += "data";
  put_u32(wav, static_cast<uint32_t>(samples.size()));
  return wav + samples;
}

// 8-bit samples are unsigned: 128 is silence.
std::string eight_bit(const std::string& samples16) {
  std::string out;
  for (size_t i = 0; i + 1 < samples16.size(); i += 2)
    out += static_cast<char>((static_cast<int8_t>(samples16[i + 1])) + 128);
  return out;
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string run(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(10000);
  return process.readAllStandardOutput().toStdString();
}

// The server's streams that this process plays.
std::vector<int> my_streams() {
  const QString listing = QString::fromStdString(run("pactl", {"list", "sink-inputs"}));
  std::vector<int> mine;
  static const QRegularExpression block("Sink Input #(\\d+)");
  const QString pid = QString("application.process.id = \"%1\"").arg(getpid());
  const QStringList parts = listing.split(block);
  auto match = block.globalMatch(listing);
  for (int i = 1; match.hasNext(); ++i) {
    const int index = match.next().captured(1).toInt();
    if (i < parts.size() && parts[i].contains(pid)) mine.push_back(index);
  }
  return mine;
}

// The loudest sample of what one stream sends from now until it ends (16-bit
// mono), or -1 when too little was recorded to tell.
int loudest_of_stream(int stream) {
  // A stream is recorded through the monitor of the sink that it plays on;
  // the recorder ends when the stream does.
  const QString monitor =
      QString::fromStdString(run("pactl", {"get-default-sink"})).trimmed() + ".monitor";
  QProcess parec;
  parec.start("parec", {"-d", monitor, QString("--monitor-stream=%1").arg(stream), "--raw",
                        "--format=s16le", "--channels=1", "--rate=22050"});
  if (!parec.waitForStarted(5000)) return -1;
  pump_until([&] { return parec.state() == QProcess::NotRunning; }, 10000);
  parec.kill();
  parec.waitForFinished(5000);
  const QByteArray bytes = parec.readAllStandardOutput();
  int loudest = 0;
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
    const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                             (static_cast<uint8_t>(bytes[i + 1]) << 8));
    loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
  }
  return bytes.size() >= 2000 ? loudest : -1;
}

class QtSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_app();
    // Never the desktop's own server: these tests would play on its speakers.
    if (!std::getenv("PULSE_SERVER"))
      GTEST_SKIP() << "needs the private sound server of scripts/with-x.sh (PULSE_SERVER)";
    QProcess pactl;
    pactl.start("pactl", {"info"});
    if (!pactl.waitForFinished(10000) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
      GTEST_SKIP() << "no sound server answers at PULSE_SERVER (pulseaudio not installed)";
  }

  // Plays and returns how long play() took, in ms.
  double timed_play(const std::string& path) {
    QElapsedTimer clock;
    clock.start();
    sound_.play(path);
    return clock.nsecsElapsed() / 1e6;
  }

  // The one stream of this process once it has reached the server.
  int wait_for_stream() {
    int stream = -1;
    pump_until([&] {
      auto streams = my_streams();
      if (streams.size() == 1) stream = streams[0];
      return stream >= 0;
    });
    return stream;
  }

  TempDir drive_c_;
  QtSound sound_{drive_c_.path.string()};
};

TEST_F(QtSoundTest, DrivePathPlaysThroughTheServerOnceWithoutHoldingTheLoop) {
  write_file(drive_c_.path / "ORLE custom software" / "Sounds" / "barker1.wav",
             wav_of(tone(1.0, 0) + tone(0.05)));
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);

  const double took = timed_play("C:\\ORLE custom software\\Sounds\\barker1.wav");
  RecordProperty("first_play_ms", std::to_string(took));
  EXPECT_LT(took, 200) << "the first play also connects to the server";

  const int stream = wait_for_stream();
  ASSERT_GE(stream, 0) << "no stream of this process reached the server";
  // Silence first, then the tone: it is heard only if the end is played.
  EXPECT_GT(loudest_of_stream(stream), 8000) << "the sound's end did not reach the server";
  // Played once: the stream ends with the sound and does not start again.
  EXPECT_TRUE(pump_until([] { return my_streams().empty(); }, 10000));
  pump(500);
  EXPECT_TRUE(my_streams().empty());
  EXPECT_GT(ticks, 50) << "the event loop stood still while the sound played";

  // Once connected, starting a sound takes no noticeable time.
  const double again = timed_play("C:\\ORLE custom software\\Sounds\\barker1.wav");
  RecordProperty("second_play_ms", std::to_string(again));
  EXPECT_LT(again, 30);
}

TEST_F(QtSoundTest, AReplacedFilePlaysInItsNewForm) {
  const fs::path file = drive_c_.path / "sounds" / "barker3.wav";
  write_file(file, wav_of(tone(1.0, 0)));
  sound_.play("C:\\sounds\\barker3.wav");
  int stream = wait_for_stream();
  ASSERT_GE(stream, 0);
  const int loudest = loudest_of_stream(stream);
  EXPECT_GE(loudest, 0) << "nothing recorded";
  EXPECT_LT(loudest, 100) << "the silent file was heard";
  ASSERT_TRUE(pump_until([] { return my_streams().empty(); }, 10000));

  write_file(file, wav_of(tone(1.0)));
  sound_.play("C:\\sounds\\barker3.wav");
  stream = wait_for_stream();
  ASSERT_GE(stream, 0);
  EXPECT_GT(loudest_of_stream(stream), 8000) << "the old form of the file played";
}

// Older recorders wrote 8-bit files, whose samples are unsigned: read as
// signed, silence would be a loud click and a tone a distorted one.
TEST_F(QtSoundTest, EightBitFilesPlayAsUnsigned) {
  const fs::path file = drive_c_.path / "sounds" / "barker4.wav";
  struct Case {
    int amplitude;
    bool loud;
  } cases[] = {{0, false}, {16000, true}};
  for (const Case& c : cases) {
    write_file(file, wav_of(eight_bit(tone(1.0, c.amplitude)), 1, 8));
    sound_.play("C:\\sounds\\barker4.wav");
    const int stream = wait_for_stream();
    ASSERT_GE(stream, 0);
    const int loudest = loudest_of_stream(stream);
    EXPECT_GE(loudest, 0) << "nothing recorded";
    if (c.loud) {
      EXPECT_GT(loudest, 8000);
    } else {
      EXPECT_LT(loudest, 300);
    }
    ASSERT_TRUE(pump_until([] { return my_streams().empty(); }, 10000));
  }
}

TEST_F(QtSoundTest, BadFilesAndPathsAreSilentAndQuick) {
  const std::string wav = wav_of(tone(0.5));
  write_file(drive_c_.path / "sounds" / "text.wav", "not a wave");
  write_file(drive_c_.path / "sounds" / "truncated.wav", wav.substr(0, wav.size() / 2));
  write_file(drive_c_.path / "sounds" / "empty.wav", "");
  write_file(drive_c_.path / "sounds" / "adpcm.wav", wav_of(tone(0.5), 2));
  fs::create_directories(drive_c_.path / "sounds" / "folder.wav");
  // Nobody writes to this FIFO: a read of it would wait for ever.
  ASSERT_EQ(mkfifo((drive_c_.path / "sounds" / "fifo.wav").c_str(), 0600), 0);
  // Names are kept as written: these exist only under other capitals or
  // other drives.
  write_file(drive_c_.path / "sounds" / "barker4.wav", wav);
  write_file(drive_c_.path / "d" / "barker4.wav", wav);

  const char* paths[] = {
      "C:\\sounds\\missing.wav",
      "C:\\sounds\\text.wav",
      "C:\\sounds\\truncated.wav",
      "C:\\sounds\\empty.wav",
      "C:\\sounds\\adpcm.wav",
      "C:\\sounds\\folder.wav",
      "C:\\sounds\\fifo.wav",
      "C:\\Sounds\\Barker4.WAV",
      "D:\\sounds\\barker4.wav",
      "C:sounds\\barker4.wav",
      "",
  };
  for (const char* path : paths) {
    const double took = timed_play(path);
    EXPECT_LT(took, 30) << path;
  }
  pump(500);
  EXPECT_TRUE(my_streams().empty()) << "a bad file reached the server";
}

// Without a server, in a child process of this test whose PULSE_SERVER names
// a socket where no server listens: Qt connects to a server once per process.
void play_without_server() {
  TempDir drive_c;
  write_file(drive_c.path / "sounds" / "barker3.wav", wav_of(tone(0.5)));
  QtSound sound{drive_c.path.string()};
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer clock;
    clock.start();
    sound.play("C:\\sounds\\barker3.wav");
    EXPECT_LT(clock.elapsed(), 100);
    pump(200);
  }
  EXPECT_GT(ticks, 30) << "the event loop stood still";
}

TEST(QtSoundNoServer, PlayingIsSilentAndQuick) {
  ensure_app();
  const char* child_flag = "KIOSK_SOUND_TEST_CHILD";
  if (std::getenv(child_flag)) return play_without_server();

  TempDir nowhere;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PULSE_SERVER", QString::fromStdString("unix:" + (nowhere.path / "native").string()));
  env.insert(child_flag, "1");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=QtSoundNoServer.PlayingIsSilentAndQuick"});
  ASSERT_TRUE(child.waitForFinished(30000)) << "playing without a server hung";
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
}

TEST(DriveC, PathsOnDriveCLieInItsFolder) {
  struct Case {
    const char* path;
    const char* drive_c;
    const char* local;
  } cases[] = {
      {"C:\\ORLE custom software\\Sounds\\barker1.wav", "/k/drive_c",
       "/k/drive_c/ORLE custom software/Sounds/barker1.wav"},
      {"c:\\sounds\\barker3.wav", "/k/drive_c", "/k/drive_c/sounds/barker3.wav"},
      {"C:/sounds/barker4.wav", "/k/drive_c", "/k/drive_c/sounds/barker4.wav"},
      {"D:\\sounds\\barker4.wav", "/k/drive_c", ""},
      {"C:sounds\\barker4.wav", "/k/drive_c", ""},
      {"C:\\sounds\\barker4.wav", "", ""},
      {"/opt/kiosk\\dun.txt", "/k/drive_c", "/opt/kiosk/dun.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(local_path(c.path, c.drive_c), c.local) << c.path;
}

TEST(DriveC, FolderIsInTheProgramDirectoryUnlessMoved) {
  TempDir dir;
  QtSystem system(dir.path.string());
  unsetenv("KIOSK_DRIVE_C");
  EXPECT_EQ(drive_c_dir(system), dir.path.string() + "/drive_c");
  setenv("KIOSK_DRIVE_C", "/srv/sounds drive", 1);
  EXPECT_EQ(drive_c_dir(system), "/srv/sounds drive");
  unsetenv("KIOSK_DRIVE_C");
}

}  // namespace
}  // namespace kiosk
