-- ----------------------------------------------------------
-- MDB Tools - A library for reading MS Access database files
-- Copyright (C) 2000-2011 Brian Bruns and others.
-- Files in libmdb are licensed under LGPL and the utilities under
-- the GPL, see COPYING.LIB and COPYING files respectively.
-- Check out http://mdbtools.sourceforge.net
-- ----------------------------------------------------------

SET client_encoding = 'UTF-8';

CREATE TABLE IF NOT EXISTS "tekeninganaloog"
 (
	"volgnummer"			SERIAL, 
	"dragernummer"			VARCHAR (20), 
	"batchnummer"			VARCHAR (10), 
	"districtsnaam_kort"			VARCHAR (10), 
	"verzorgingsgebiedkrt"			VARCHAR (30), 
	"typetekening"			VARCHAR (10), 
	"documentsoort"			VARCHAR (10), 
	"tekeningnaam"			VARCHAR (50), 
	"tek_toev"			VARCHAR (10), 
	"tiffnummer"			VARCHAR (50), 
	"statusaanw"			VARCHAR (30), 
	"datum"			VARCHAR (10), 
	"reserve1"			BOOLEAN NOT NULL, 
	"opmerking"			TEXT, 
	"gescand"			TIMESTAMP WITHOUT TIME ZONE
);
COMMENT ON COLUMN "tekeninganaloog"."tiffnummer" IS 'Naam van het TIFF-bestand';

-- CREATE INDEXES ...
ALTER TABLE "tekeninganaloog" ADD CONSTRAINT "tekeninganaloog_pkey" PRIMARY KEY ("volgnummer");
CREATE INDEX "tekeninganaloog_tiffnummer_idx" ON "tekeninganaloog" ("tiffnummer");
CREATE INDEX "tekeninganaloog_batchnummer_idx" ON "tekeninganaloog" ("batchnummer");


