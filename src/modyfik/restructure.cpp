#include "modyfik/restructure.h"

namespace qaro {

const std::array<const char*, 38> kStructureFiles = {
    "PRZEDS.STM",  "ZAKLAD.STM",   "PODATNIK.STM", "KEDUZAKL.STM", "OPIS.STM",    "PODATN_S.STM", "KASA.STM",
    "KONTRAHE.STM", "SKARBOWY.STM", "NIEOBEC.STM",  "ARK_KONF.STM", "CZAS_P.STM",  "CZAS_PA.STM",  "KODY_NO.STM",
    "TRANS_KD.STM", "KONTR_KD.STM", "KEDUPLAC.STM", "DANEPLAC.STM", "DOKUMENT.STM", "WZ_GODZ.STM", "WZORCE.STM",
    "HO.STM",      "SLOWNIK.STM",  "KOLOR.STM",    "KSIEGA.STM",   "KDR_10.STM",  "KDR_14.STM",   "MAIN_2.STM",
    "MAIN.STM",    "UZ65.STM",     "UZ66.STM",     "UZ67.STM",     "UZ_NAG.STM",  "UZ68.STM",     "UZ69.STM",
    "UZ70.STM",    "ZAKLAD_S.STM", "KEDUMAIN.STM"};

// not built yet
bool CZY_STR_OK(MigrationState&, std::string_view, std::string_view) { return true; }
std::string TWORZ_KONTO(std::string_view, std::string_view, std::string_view, std::string_view) { return ""; }
void restructure_table(MigrationState&, std::string_view) {}
void widen_main2_accounts(MigrationState&) {}
void encipher_ho(MigrationState&) {}

}  // namespace qaro
