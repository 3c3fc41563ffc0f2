#pragma once

// The services and materials catalogue: registers its windows with the forms registry.
void RegisterCatalogueWindows();
