#pragma once

// The reference dictionaries of clients, staff and organisations: the address chain (countries,
// territories, districts, settlements, streets), staff categories, tariffs, payment methods,
// units of measure, sectors with their specialists, holidays, and the client categories tree.
// Each is a description for the shared dictionary pattern (core/ui/DictForm.h); the pickers below
// are what other windows call: a start text in, a key and a name out, and a cancelled picker
// leaves the caller's values as they were.

#include "core/ui/DictForm.h"

#include <QString>

// --- descriptions (list window, picker and editor of each dictionary) ---------------------------
TDictDef CountriesDef();
TDictDef TerritoriesDef();
TDictDef DistrictsDef();
TDictDef SettlementsDef(bool picker);
TDictDef StreetsDef(bool picker);
TDictDef StaffStatusDef();
TDictDef TariffsDef();
TDictDef PayMethodsDef();
TDictDef UnitsDef();
TDictDef SectorsDef();
TDictDef HolidaysDef();
TDictDef ClientCategoriesDef();

// --- pickers -------------------------------------------------------------------------------------
bool SelectCountry(const QString& startText, double& key, QString& name);
// Registers "Выбор страны" as the window of the Country picker kind.
void RegisterCountryPicker();
bool SelectTerritory(const QString& startText, double& key, QString& name);
struct TDistrictChoice
{
    double DistNo = 0;
    QString DistName;
    double TerrNo = 0;
    QString TerrName;
};
bool SelectDistrict(const QString& startText, TDistrictChoice& choice);
// The settlement with its district, territory and country (the client card copies the chain).
struct TSettlementChain
{
    double SettNo = 0;
    QString SettName;
    QString SettCode;
    double DistNo = 0;
    QString DistName;
    double TerrNo = 0;
    QString TerrName;
    double CtryNo = 0;
    QString CtryName;
};
bool SelectSettlement(const QString& startText, TSettlementChain& chain);
bool SelectStreet(const QString& startText, double& key, QString& name);
bool SelectStaffCategory(const QString& startText, double& key, QString& name);
bool SelectTariff(const QString& startText, double& key, QString& name);
bool SelectUnit(const QString& startText, double& key, QString& name);
bool SelectSector(const QString& startText, double& key, QString& name);
// The categories tree picker: walks the tree; OK on a category (never on the ".." row).
bool SelectClientCategory(double& key, QString& name);

// --- the client categories tree ------------------------------------------------------------------
// Moves a category under another parent (0: the top level). Refused, with a message, for the ".."
// row and for a move into the category's own subtree; both counters change in the same
// transaction as the move.
bool MoveClientCategory(double category, double newParent);

// Registers the list windows with the forms registry and the message texts of the dictionaries.
void RegisterClientsWindows();
