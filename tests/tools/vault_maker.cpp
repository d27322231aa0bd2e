// Puts the sites of a data folder behind a master password at the lowest key
// cost, for runs of the real program on a vault. The master password is the
// first line of standard input. Usage: vault_maker <data folder>
#include <iostream>
#include <string>

#include "store/sitestore.h"
#include "store/vault_file.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vault_maker <data folder>\n";
        return 2;
    }
    std::string masterPassword;
    if (!std::getline(std::cin, masterPassword) || masterPassword.empty()) {
        std::cerr << "vault_maker: no master password on standard input\n";
        return 2;
    }
    try {
        SiteStore store(argv[1]);
        store.LoadRegs();
        store.TurnOnVault(masterPassword, kMinimumVaultKdf);
    } catch (const std::exception& error) {
        std::cerr << "vault_maker: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
