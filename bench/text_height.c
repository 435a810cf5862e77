/*
 * Measures a font's text height in whole pixels by letting fontconfig find the file and FreeType
 * scale it. The result is 0 when a step fails or the family is not installed, so callers can test
 * for a positive height.
 */
#include "text_height.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <string.h>

/* Only where the fonts and their caches are, as the program asks: the system's rules are
 * dozens of files to parse for a family the program names itself. */
static const char kConfig[] =
    "<?xml version=\"1.0\"?><fontconfig>"
    "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
    "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>"
    "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>"
    "</fontconfig>";

int textHeight(const char* family, int pixelSize) {
  FcConfig* config = FcConfigCreate();
  if (!config) return 0;
  int height = 0;
  if (FcConfigParseAndLoadFromMemory(config, (const FcChar8*)kConfig, FcFalse) &&
      FcConfigBuildFonts(config)) {
    FcPattern* wanted = FcPatternCreate();
    FcPatternAddString(wanted, FC_FAMILY, (const FcChar8*)family);
    FcPatternAddDouble(wanted, FC_PIXEL_SIZE, pixelSize);
    FcConfigSubstitute(config, wanted, FcMatchPattern);
    /* Matching expects both substitutions to have been applied to the pattern first. */
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, wanted, &result);
    FcChar8* file = NULL;
    FcChar8* name = NULL;
    int index = 0;
    FT_Library library;
    /* FcFontMatch settles for the nearest font, so the family name is compared to reject a
       substitute. Both strings belong to the found pattern, which must outlive the use of file
       below. */
    if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(found, FC_FAMILY, 0, &name) == FcResultMatch &&
        strcmp((const char*)name, family) == 0 && FT_Init_FreeType(&library) == 0) {
      FcPatternGetInteger(found, FC_INDEX, 0, &index);
      FT_Face face;
      if (FT_New_Face(library, (const char*)file, index, &face) == 0) {
        if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize) == 0) {
          /* Metrics are in 1/64 pixel and the descender is negative: 640 and -192 give 10 - (-3) =
             13. */
          height = (int)(face->size->metrics.ascender >> 6) -
                   (int)(face->size->metrics.descender >> 6);
        }
        FT_Done_Face(face);
      }
      FT_Done_FreeType(library);
    }
    if (found) FcPatternDestroy(found);
    FcPatternDestroy(wanted);
  }
  FcConfigDestroy(config);
  return height;
}
