// The picture generators, one per screen area. Each draws its pictures and hands them to the
// registry with the atlases that carry them.
#pragma once

#include "registry.h"

namespace artgen {

void defineAtlases(Registry& reg);
void addUnitPictures(Registry& reg);
void addFieldPictures(Registry& reg);
void addSeedAndEffectPictures(Registry& reg);
void addCommonPictures(Registry& reg);
void addWipePictures(Registry& reg);
void addPowerupPictures(Registry& reg);
void addMenuPictures(Registry& reg);
void addTitlePictures(Registry& reg);
void addMachinePictures(Registry& reg);
void addHousePictures(Registry& reg);
void addPanelPictures(Registry& reg);
void addOverlayPictures(Registry& reg);

}  // namespace artgen
