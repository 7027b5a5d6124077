/*
 * Tests three installer helpers. main_staging_list builds the source-to-target copy list for the
 * chosen modules and mode, and DAJMODUL names a module from its code. restart_batch_text and
 * ZMODYFIKUJ_BATCHA produce and write the instal.bat that restarts the installer. CD_EDITION reads
 * the medium marker on drive D.
 */
#include <gtest/gtest.h>

#include "dos/file_system.h"
#include "support/kit_fixture.h"
#include "support/sandbox.h"
#include "tools/media.h"
#include "tools/staging.h"

namespace qaro {
namespace {

// Joins the pairs from index from onward as "source>target ", each followed by a space. A from at
// or past the end gives an empty string.
std::string targets(const std::vector<std::pair<std::string, std::string>>& rows, std::size_t from) {
    std::string s;
    for (std::size_t i = from; i < rows.size(); ++i) s += rows[i].first + ">" + rows[i].second + " ";
    return s;
}

TEST(StagingTest, MainListFollowsModuleOrderAndMode) {
    auto zp = main_staging_list("ZP", "K");
    // The argument lists Z before P, yet the PLACE pair comes before the ZUS pair. Mode K adds
    // xfbis.bat and xbazy after the eight fixed entries.
    EXPECT_EQ(targets(zp, 0),
              "master.0>$m.rar warunki.ins>warunki.ins licencja.ins>licencja.ins qaropl.xpf>qaropl.xpf "
              "winrar.exe>winrar.exe default.sfx>default.sfx DOSPRINT.0>$DP.rar DLL.0>$DL.rar "
              "xfbis.bat>bis.bat xbazy>$y.rar PLACE.0>$P.rar PLACE.XPF>PLACE.XPF ZUS.0>$Z.rar ZUS.XPF>ZUS.XPF ");
    // Index 8 skips the eight fixed entries, from master.0 through DLL.0. Mode U brings xubis.bat
    // and modyf.uzu in place of the K pair.
    EXPECT_EQ(targets(main_staging_list("O", "U"), 8), "xubis.bat>bis.bat modyf.uzu>$f.rar PODATEK.0>$O.rar PODATEK.XPF>PODATEK.XPF ");
    EXPECT_EQ(targets(main_staging_list("", "X"), 8), "");   // another mode: no batch, no database
    EXPECT_EQ(DAJMODUL("O"), "PODATEK");
    EXPECT_EQ(DAJMODUL("M"), "MASTER");
    // Unknown codes, such as PB or a lower-case letter, give an empty name.
    EXPECT_EQ(DAJMODUL("PB"), "");
    EXPECT_EQ(DAJMODUL("x"), "");
}

TEST(StagingTest, RestartBatch) {
    // A path with a drive gets both a CD line and a drive-switch line. The copied $sh.exe is
    // deleted from that path afterwards.
    EXPECT_EQ(restart_batch_text("C:\\ZAKLAD\\", "A:"),
              "@$sh.exe\r\n@CD C:\\ZAKLAD\r\n@C:\r\n@$sh.exe second A:\r\n@del C:\\ZAKLAD\\$sh.exe\r\n"
              "@rem Prosze nie modyfikowac tego pliku\r\n");
    // A path without a drive letter gets no drive-switch line.
    EXPECT_EQ(restart_batch_text("ZAKLAD\\", "A:"),
              "@$sh.exe\r\n@CD ZAKLAD\r\n@$sh.exe second A:\r\n@del ZAKLAD\\$sh.exe\r\n"
              "@rem Prosze nie modyfikowac tego pliku\r\n");
    // An empty path and drive leave only the first line and the closing rem.
    EXPECT_EQ(restart_batch_text("", ""), "@$sh.exe\r\n@rem Prosze nie modyfikowac tego pliku\r\n");

    test::Sandbox box("CA");
    ASSERT_TRUE(ZMODYFIKUJ_BATCHA(""));   // the short form in the current directory
    EXPECT_EQ(box.read_host('C', "instal.bat"), restart_batch_text("", ""));
    ASSERT_TRUE(ZMODYFIKUJ_BATCHA("C:\\ZAKLAD\\", "A:"));
    EXPECT_EQ(box.read_host('A', "instal.bat"), restart_batch_text("C:\\ZAKLAD\\", "A:"));
}

TEST(MediaTest, MediumMarker) {
    struct Case {
        const char* marker;   // nullptr: no dysk_1
        bool package;
        bool cd, dd;
    };
    // The marker counts only when it begins with "CD" or "DD" in upper case and qarovor.dat is
    // present. Only a DD marker sets dd.
    const Case cases[] = {{"CD", true, true, false}, {"DD", true, true, true},  {"CD", false, false, false},
                          {"cd", true, false, false}, {"C", true, false, false}, {nullptr, true, false, false},
                          {"DDxyz", true, true, true}};
    for (auto& c : cases) {
        test::Sandbox box("D");
        if (c.marker) box.write_host('D', "DYSK_1", c.marker);
        if (c.package) box.write_host('D', "qarovor.dat", "x");
        // dd starts true, so the cases that expect false show that CD_EDITION writes dd every
        // time.
        bool dd = true;
        EXPECT_EQ(CD_EDITION(dd), c.cd) << (c.marker ? c.marker : "none");
        EXPECT_EQ(dd, c.dd);
    }
}

}  // namespace
}  // namespace qaro
