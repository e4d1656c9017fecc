// Ids and names of the test server, for the server and the tests.
#pragma once

// Failure that TestFailing's FinalConstruct gives.
#define TEST_FAILING_RESULT ((HRESULT)0x80040777L)
