// artgen: draws every picture and atlas of the game into a content folder.
//
//   artgen <output folder> <rounded font .ttf> [<reference folder>]
//
// The large plain pictures go into the output folder in their compact form; a reference folder,
// when named, receives them as drawn (for the tests that compare the two forms).
// The output is the same, byte for byte, on every run with the same font and libraries.
#include <cstdio>

#include "canvas.h"
#include "pictures.h"
#include "registry.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: artgen <output folder> <font.ttf> [<reference folder>]\n");
    return 2;
  }
  if (!artgen::loadFont(argv[2])) {
    std::fprintf(stderr, "artgen: cannot load the font %s\n", argv[2]);
    return 1;
  }
  artgen::Registry reg(argv[1]);
  if (argc == 4) reg.setReferenceDir(argv[3]);
  artgen::defineAtlases(reg);
  artgen::addUnitPictures(reg);
  artgen::addFieldPictures(reg);
  artgen::addSeedAndEffectPictures(reg);
  artgen::addCommonPictures(reg);
  artgen::addWipePictures(reg);
  artgen::addPowerupPictures(reg);
  artgen::addMenuPictures(reg);
  artgen::addTitlePictures(reg);
  artgen::addMachinePictures(reg);
  artgen::addHousePictures(reg);
  artgen::addPanelPictures(reg);
  artgen::addOverlayPictures(reg);
  const bool ok = reg.finish();
  artgen::closeFont();
  return ok ? 0 : 1;
}
