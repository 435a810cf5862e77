/* The true floor's text measurement: the stand-in font found through fontconfig, its height
 * read with FreeType, the least that gives the program's layout its scale. */
#pragma once

/* Ascent plus descent in pixels of family at a character height of pixelSize, or 0 when
 * the family is not installed. */
int textHeight(const char* family, int pixelSize);
