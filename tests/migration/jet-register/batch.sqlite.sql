-- ----------------------------------------------------------
-- MDB Tools - A library for reading MS Access database files
-- Copyright (C) 2000-2011 Brian Bruns and others.
-- Files in libmdb are licensed under LGPL and the utilities under
-- the GPL, see COPYING.LIB and COPYING files respectively.
-- Check out http://mdbtools.sourceforge.net
-- ----------------------------------------------------------

-- That file uses encoding UTF-8

CREATE TABLE `batch`
 (
	`batchnummer`			varchar, 
	`districtsnaam_kort`			varchar, 
	`Organisatie_ontvangst`			varchar, 
	`adres_ontvangst`			varchar, 
	`plaats_ontvangst`			varchar, 
	`postcodeontvangst`			varchar, 
	`verzonden`			DateTime
);


