#include "text_height.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

/* Only where the fonts and their caches are, as the program asks: the system's rules are
 * dozens of files to parse for a family the program names itself. */
static const char kCaches[] =
    "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>";
static const char kEverywhere[] =
    "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
    "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>";

#ifndef FLOOR_FONTS_EVERYWHERE
/* Where Debian's packages put the stand-in: looked in first, as the program does, so that
 * the caches of every other font installed are never read. */
static const char* const kHomes[] = {
    "/usr/share/fonts/truetype/liberation",
    "/usr/share/fonts/truetype/liberation2",
};
#endif

static FcConfig* configurationOf(const char* dirs) {
  char xml[1024];
  if (snprintf(xml, sizeof xml, "<?xml version=\"1.0\"?><fontconfig>%s%s</fontconfig>", dirs,
               kCaches) >= (int)sizeof xml) {
    return NULL;
  }
  FcConfig* config = FcConfigCreate();
  if (!config) return NULL;
  if (!FcConfigParseAndLoadFromMemory(config, (const FcChar8*)xml, FcFalse) ||
      !FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return NULL;
  }
  return config;
}

/* The height of the face config matches for family, 0 when it has none of that family. */
static int heightIn(FcConfig* config, const char* family, int pixelSize) {
  int height = 0;
  FcPattern* wanted = FcPatternCreate();
  if (!wanted) return 0;
  FcPatternAddString(wanted, FC_FAMILY, (const FcChar8*)family);
  FcPatternAddDouble(wanted, FC_PIXEL_SIZE, pixelSize);
  FcConfigSubstitute(config, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(config, wanted, &result);
  FcChar8* file = NULL;
  FcChar8* name = NULL;
  int index = 0;
  FT_Library library;
  if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch &&
      strcmp((const char*)name, family) == 0 && FT_Init_FreeType(&library) == 0) {
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    FT_Face face;
    if (FT_New_Face(library, (const char*)file, index, &face) == 0) {
      if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize) == 0) {
        height = (int)(face->size->metrics.ascender >> 6) -
                 (int)(face->size->metrics.descender >> 6);
      }
      FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
  }
  if (found) FcPatternDestroy(found);
  FcPatternDestroy(wanted);
  return height;
}

static int heightAmong(const char* dirs, const char* family, int pixelSize) {
  FcConfig* config = configurationOf(dirs);
  if (!config) return 0;
  const int height = heightIn(config, family, pixelSize);
  FcConfigDestroy(config);
  return height;
}

int textHeight(const char* family, int pixelSize) {
#ifndef FLOOR_FONTS_EVERYWHERE
  for (size_t i = 0; i < sizeof kHomes / sizeof kHomes[0]; ++i) {
    struct stat st;
    char dir[256];
    if (stat(kHomes[i], &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    snprintf(dir, sizeof dir, "<dir>%s</dir>", kHomes[i]);
    const int height = heightAmong(dir, family, pixelSize);
    if (height > 0) return height;
  }
#endif
  return heightAmong(kEverywhere, family, pixelSize);
}
