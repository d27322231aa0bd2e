// Import and Export of the main window: sites in from the CSV export of
// another password keeper, and every site out to a CSV file.
#pragma once

class QWidget;
class SiteStore;

// Lets the user choose a CSV file, tells what it holds (the program that
// exported it, how many sites, which rows are left out and why) and, once
// the user agrees, adds its sites in one change. Returns true when sites
// were added. Throws StoreError when the store refuses the change.
bool ImportSitesFromCsv(QWidget* owner, SiteStore& store);

// Warns that the file will hold every password in the clear, lets the user
// choose it, and writes every site to it, readable by the owner alone.
// Throws StoreError when the file cannot be written.
void ExportSitesToCsv(QWidget* owner, const SiteStore& store);
