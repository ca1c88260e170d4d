-- ----------------------------------------------------------
-- MDB Tools - A library for reading MS Access database files
-- Copyright (C) 2000-2011 Brian Bruns and others.
-- Files in libmdb are licensed under LGPL and the utilities under
-- the GPL, see COPYING.LIB and COPYING files respectively.
-- Check out http://mdbtools.sourceforge.net
-- ----------------------------------------------------------

-- That file uses encoding UTF-8

CREATE TABLE `TEKENINGANALOOG`
 (
	`Volgnummer`			INTEGER, 
	`DRAGERNUMMER`			varchar, 
	`BATCHNUMMER`			varchar, 
	`DISTRICTSNAAM_KORT`			varchar, 
	`VERZORGINGSGEBIEDKRT`			varchar, 
	`TYPETEKENING`			varchar, 
	`DOCUMENTSOORT`			varchar, 
	`TEKENINGNAAM`			varchar, 
	`TEK_TOEV`			varchar, 
	`TIFFNUMMER`			varchar, 
	`STATUSAANW`			varchar, 
	`DATUM`			varchar, 
	`reserve1`			INTEGER, 
	`Opmerking`			TEXT, 
	`Gescand`			DateTime
);


