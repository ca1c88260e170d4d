-- ----------------------------------------------------------
-- MDB Tools - A library for reading MS Access database files
-- Copyright (C) 2000-2011 Brian Bruns and others.
-- Files in libmdb are licensed under LGPL and the utilities under
-- the GPL, see COPYING.LIB and COPYING files respectively.
-- Check out http://mdbtools.sourceforge.net
-- ----------------------------------------------------------

SET client_encoding = 'UTF-8';

CREATE TABLE IF NOT EXISTS "batch"
 (
	"batchnummer"			VARCHAR (10), 
	"districtsnaam_kort"			VARCHAR (10), 
	"organisatie_ontvangst"			VARCHAR (50), 
	"adres_ontvangst"			VARCHAR (50), 
	"plaats_ontvangst"			VARCHAR (50), 
	"postcodeontvangst"			VARCHAR (10), 
	"verzonden"			TIMESTAMP WITHOUT TIME ZONE
);

-- CREATE INDEXES ...


