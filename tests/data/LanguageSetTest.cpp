// The language set that Init reads from NLS.txt: whole lines, byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "DataFixtures.h"
#include "FaultFileSystem.h"
#include "KOVFileSystem.h"
#include "ScopedFileSystem.h"

namespace kovtest {
namespace {

// Hands out NLS.txt one byte at a time, and optionally fails the read after
// `failAfter` bytes.
class TrickleFileSystem : public KOVFileSystemWrapper {
 public:
  // The base class takes the current file system as its target before SetCurrent puts this object
  // in its place, so calls passed on reach the former one and not this object again. SetCurrent
  // returns the one it replaced, which the destructor puts back; several such objects must
  // therefore go in reverse order of their construction.
  explicit TrickleFileSystem(long long failAfter = -1)
      : KOVFileSystemWrapper(KOVFileSystem::Current()),
        failAfter_(failAfter),
        previous_(KOVFileSystem::SetCurrent(this)) {}
  ~TrickleFileSystem() override { KOVFileSystem::SetCurrent(previous_); }

  int OpenRead(const char* path, std::unique_ptr<KOVReadFile>* file) override {
    std::unique_ptr<KOVReadFile> real;
    const int error = KOVFileSystemWrapper::OpenRead(path, &real);
    const std::string name(path);
    // The length test comes first because size() - 7 is unsigned: for a shorter name it would wrap
    // and compare would throw. Other files, such as the product tables, pass through unwrapped, so
    // only the reading of NLS.txt is slowed or broken.
    const bool nls = name.size() >= 7 && name.compare(name.size() - 7, 7, "NLS.txt") == 0;
    if (error == 0)
      *file = nls ? std::make_unique<Trickle>(std::move(real), failAfter_) : std::move(real);
    return error;
  }

 private:
  class Trickle : public KOVReadFile {
   public:
    Trickle(std::unique_ptr<KOVReadFile> real, long long failAfter)
        : real_(std::move(real)), left_(failAfter) {}
    long long Read(char* buffer, std::size_t n, int* error) override {
      // Zero means the allowance is used up, a negative value that there is none. With 10, ten
      // calls go through and the eleventh fails with EIO.
      if (left_ == 0) {
        *error = EIO;
        return -1;
      }
      if (left_ > 0) --left_;
      // A request for zero bytes stays one for zero; a larger one shrinks to one byte, which is
      // why counting calls in left_ equals counting bytes.
      return real_->Read(buffer, n < 1 ? n : 1, error);
    }

   private:
    std::unique_ptr<KOVReadFile> real_;
    long long left_;
  };

  long long failAfter_;
  KOVFileSystem* previous_;
};

// The caller prepares NLS.txt, or leaves it out, before this call. Init must return 0 in either
// case, since the state of NLS.txt shows only in Languages.
int LanguagesOf(InstallFixture& fixture) {
  fixture.WriteMain(PresentText());
  fixture.PointAtMain();
  DataProbe data;
  EXPECT_EQ(data.Init(nullptr), 0);
  return data.Languages;
}

// The lines stand in the order of their bits, from 1 for the fonts and 2 for French up to 64 for
// Korean, so all seven add up to 127.
const char kAllLines[] =
    "Language-indexed fonts\nFrench\nGerman\nItalian\nJapanese\nSimplified_Chinese\nKorean\n";

TEST(LanguageSet, WholeLinesSetTheirBits) {
  // The length sits at the edge: one more character makes a line too long. In the tail cases a
  // reader that cut lines into pieces of 1023 would take "French" for a line of its own and give 2
  // + 4 = 6 instead of 4.
  const std::string x1023(1023, 'x');
  struct Case {
    const char* name;
    std::string text;
    int bits;
  } cases[] = {
      {"empty", "", 0},
      {"every line", kAllLines, 127},
      {"CR LF line ends",
       "Language-indexed fonts\r\nFrench\r\nGerman\r\nItalian\r\nJapanese\r\n"
       "Simplified_Chinese\r\nKorean\r\n",
       127},
      {"last line without line feed", "French\nKorean", 66},
      {"last line without line feed after CR LF", "French\r\nKorean", 66},
      {"other lines and empty lines", "\n\nEnglish\nFrench\n\n", 2},
      {"twice", "Korean\nKorean\n", 64},
      {"order does not matter", "Korean\nFrench\n", 66},
      {"Simplified_Chinese", "Simplified_Chinese\n", 32},
      {"blank for underscore", "Simplified Chinese\n", 0},
      {"case", "french\nGERMAN\n", 0},
      {"trailing blank", "French \n", 0},
      {"leading blank", " French\n", 0},
      {"two carriage returns", "French\r\r\n", 0},
      {"NUL byte", std::string("French\0\n", 8), 0},
      {"line of 1023 characters", x1023 + "\nGerman\n", 4},
      {"line of 1023 characters and CR LF", x1023 + "\r\nGerman\r\n", 4},
      // A longer line sets nothing, not even through its tail, and the line
      // after it is read as it stands.
      {"line of 1024 characters", x1023 + "x\nGerman\n", 4},
      {"tail of a long line", x1023 + "French\nGerman\n", 4},
      {"tail of a long CR LF line", x1023 + "French\r\nGerman\r\n", 4},
      {"very long line", std::string(100000, 'y') + "\nItalian", 8},
  };
  // The second round delivers the same bytes singly, so a CR and its LF, or the halves of a name,
  // arrive in separate reads. The bits must not depend on that.
  for (bool trickle : {false, true}) {
    for (const Case& c : cases) {
      InstallFixture fixture;
      fixture.WriteNLS(c.text);
      std::unique_ptr<TrickleFileSystem> fs(trickle ? new TrickleFileSystem : nullptr);
      EXPECT_EQ(LanguagesOf(fixture), c.bits) << c.name << (trickle ? " (read bytewise)" : "");
    }
  }
}

// A file that cannot be opened gives all bits, 127, unlike an empty file, which gives 0.
TEST(LanguageSet, UnreadableFileGivesEverything) {
  InstallFixture missing;
  EXPECT_EQ(LanguagesOf(missing), 127);
  InstallFixture folder;  // a folder in the file's place cannot be read
  folder.tree().MakeFolder("win/NLS.txt");
  EXPECT_EQ(LanguagesOf(folder), 127);
  InstallFixture denied;  // a file without read permission
  denied.WriteNLS("French\n");
  FaultFileSystem fs;
  fs.DenyRead(denied.tree().Path("win/NLS.txt"));
  {
    ScopedFileSystem scoped(&fs);
    EXPECT_EQ(LanguagesOf(denied), 127);
  }
  InstallFixture inControl;  // the file belongs in the installation folder
  // If this copy were read, the result would be 2.
  inControl.tree().Write("win/control/NLS.txt", "French\n");
  EXPECT_EQ(LanguagesOf(inControl), 127);
}

TEST(LanguageSet, ReadErrorKeepsTheLinesBeforeIt) {
  InstallFixture fixture;
  fixture.WriteNLS("French\nGerman\nKorean\n");
  // "French\n" takes seven bytes and "Ger" the other three. The finished line keeps its bit, the
  // broken one sets nothing, and the error does not lead to the 127 of a file that cannot be
  // opened.
  TrickleFileSystem fs(10);  // fails within "German"
  EXPECT_EQ(LanguagesOf(fixture), 2);
}

}  // namespace
}  // namespace kovtest
