// Feedback to the maker: the request that carries it and the check of the service's reply.
#pragma once

#include "appfw.h"

// What the user wrote; name and e-mail go out only with bContact.
struct FeedbackFields {
  CString subject;
  CString content;
  BOOL bContact = FALSE;
  CString name;
  CString email;
};

// The value as UTF-8 with every byte but A-Z a-z 0-9 - . _ ~ written %XX, so that the user's
// text cannot add or change keys of a query.
CString EncodeQueryValue(LPCWSTR lpszValue);

// "<service>?function=AddFeedBack&Product=Tarvik&subject=...&content=..." and, with the contact
// box ticked, "&name=...&email=...".
CString BuildFeedbackUrl(LPCWSTR lpszServiceUrl, const FeedbackFields& fields);

// TRUE only when the reply's top-level element "ResultDescription" holds an element "Result"
// whose attribute "value" is exactly "1".
BOOL IsFeedbackAccepted(LPCWSTR lpszReply);
